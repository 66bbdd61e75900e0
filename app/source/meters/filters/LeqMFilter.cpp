#include "meters/filters/LeqMFilter.h"

REGISTER_FILTER(LeqMFilter)

namespace {

// Output gains at 44100, 48000, 88200, 96000, 176400, 192000 Hz.
constexpr double leqMGains[] = {0.39823236791236, 0.30568182995331, 0.04022918734409,
                                0.02540022073638, 0.00497793174171, -0.00539332059838};

} // namespace

void LeqMFilter::process(float *samples, quint64 frames) noexcept
{
    const int rate = ITUR468Sections::rateIndex(traceSampleRate());
    if (rate < 0 || !isFilterEnabled())
        return;
    ITUR468Sections::process(samples, frames, ITUR468Sections::sectionsAt(rate), leqMGains[rate], z_);
}

void LeqMFilter::reset() noexcept
{
    z_ = {};
}
