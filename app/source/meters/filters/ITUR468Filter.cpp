/*
 * Applies the BS.468 curve by looking up the sections and the output gain with one shared rate
 * index, so the gain tables must keep the order of rates that rateIndex uses.
 */
#include "meters/filters/ITUR468Filter.h"

REGISTER_FILTER(ITUR468Filter)

namespace {

constexpr ITUR468Filter::Gains itur468Gains{0.758816133678495,  0.582464719171159,   0.0766551361997496,
                                            0.0483991228407584, 0.00948525339052856, -0.010276760539587};

} // namespace

const ITUR468Filter::Gains ITUR468Filter::leqMGains{0.39823236791236, 0.30568182995331, 0.04022918734409,
                                                    0.02540022073638, 0.00497793174171, -0.00539332059838};

ITUR468Filter::ITUR468Filter() : ITUR468Filter(itur468Gains) {}

void ITUR468Filter::process(float *samples, quint64 frames) noexcept
{
    const int rate = ITUR468Sections::rateIndex(traceSampleRate());
    // The sign is tested before the index is cast to size_t, where -1 would become a huge
    // subscript.
    if (rate < 0 || !isFilterEnabled())
        return;
    ITUR468Sections::process(samples, frames, ITUR468Sections::sectionsAt(rate), gains_[std::size_t(rate)], z_);
}

void ITUR468Filter::reset() noexcept
{
    z_ = {};
}
