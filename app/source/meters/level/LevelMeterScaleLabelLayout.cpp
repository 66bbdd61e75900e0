#include "meters/level/LevelMeterScaleLabelLayout.h"

#include <algorithm>

LevelMeterScaleLabelLayout::LevelMeterScaleLabelLayout(double start, double end, double gap) noexcept
    : start_(start), end_(end), gap_(gap)
{
}

bool LevelMeterScaleLabelLayout::place(double centre, double extent)
{
    const Span span{centre - extent / 2, centre + extent / 2};
    if (span.low < start_ || span.high > end_)
        return false;
    const bool touches = std::any_of(kept_.begin(), kept_.end(), [&](const Span &kept) {
        return span.low < kept.high + gap_ && kept.low < span.high + gap_;
    });
    if (touches)
        return false;
    kept_.push_back(span);
    return true;
}
