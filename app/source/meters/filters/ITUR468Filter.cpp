#include "meters/filters/ITUR468Filter.h"

REGISTER_FILTER(ITUR468Filter)

namespace {

// Output gains at 44100, 48000, 88200, 96000, 176400, 192000 Hz.
constexpr double itur468Gains[] = {0.758816133678495,  0.582464719171159,   0.0766551361997496,
                                   0.0483991228407584, 0.00948525339052856, -0.010276760539587};

} // namespace

void ITUR468Filter::process(float *samples, quint64 frames) noexcept
{
    const int rate = ITUR468Sections::rateIndex(traceSampleRate());
    if (rate < 0 || !isFilterEnabled())
        return;
    ITUR468Sections::process(samples, frames, ITUR468Sections::sectionsAt(rate), itur468Gains[rate], z_);
}

void ITUR468Filter::reset() noexcept
{
    z_ = {};
}
