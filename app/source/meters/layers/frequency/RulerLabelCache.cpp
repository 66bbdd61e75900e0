#include "meters/layers/frequency/RulerLabelCache.h"

#include <utility>

RulerLabelCache::Inputs &RulerLabelCache::next()
{
    next_.texts.clear();
    next_.numbers.clear();
    return next_;
}

const std::vector<RulerLabel> &RulerLabelCache::placed(const Place &place)
{
    // A number that is not a number equals none: such inputs place anew.
    if (valid_ && next_.numbers == kept_.numbers && next_.texts == kept_.texts && next_.font == kept_.font)
        return labels_;
    labels_ = place();
    ++placeCount_;
    std::swap(kept_, next_);
    valid_ = true;
    return labels_;
}
