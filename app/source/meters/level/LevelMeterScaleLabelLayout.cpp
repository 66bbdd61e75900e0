#include "meters/level/LevelMeterScaleLabelLayout.h"

#include <algorithm>
#include <cmath>
#include <optional>

LevelMeterScaleLabelLayout::LevelMeterScaleLabelLayout(double start, double end, double gap) noexcept
    : start_(start), end_(end), gap_(gap)
{
}

bool LevelMeterScaleLabelLayout::liesInside(const Span &span) const noexcept
{
    return span.low >= start_ && span.high <= end_;
}

bool LevelMeterScaleLabelLayout::touchesKept(const Span &span) const noexcept
{
    return std::any_of(kept_.begin(), kept_.end(),
                       [&](const Span &kept) { return span.low < kept.high + gap_ && kept.low < span.high + gap_; });
}

std::vector<bool> LevelMeterScaleLabelLayout::placeRun(const std::vector<Offer> &run)
{
    const auto spanOf = [](const Offer &offer) {
        return Span{offer.centre - offer.extent / 2, offer.centre + offer.extent / 2};
    };
    // Every label of the run gets the room of the widest one that can show,
    // so narrow texts such as "0" do not let their neighbours crowd in, and
    // neighbours keep a label's length free between them.
    double widest = 0;
    for (const Offer &offer : run)
        if (liesInside(spanOf(offer)))
            widest = std::max(widest, offer.extent);
    const double room = std::max(2 * widest, widest + gap_);

    std::vector<bool> kept(run.size(), false);
    std::optional<double> lastCentre;
    // Steps are counted from the label last passed (before the run at
    // first); a label without room doubles the step instead of being
    // skipped alone.
    std::ptrdiff_t passed = -1;
    std::ptrdiff_t step = 1;
    const auto count = std::ptrdiff_t(run.size());
    while (passed + step < count) {
        const std::ptrdiff_t next = passed + step;
        const Offer &offer = run[std::size_t(next)];
        const Span span = spanOf(offer);
        if (!liesInside(span)) {
            passed = next; // beyond an end: nothing to space from
            continue;
        }
        const bool hasRoom = !lastCentre || std::abs(offer.centre - *lastCentre) >= room;
        if (!hasRoom || touchesKept(span)) {
            step *= 2;
            continue;
        }
        kept[std::size_t(next)] = true;
        kept_.push_back(span);
        lastCentre = offer.centre;
        passed = next;
    }
    return kept;
}
