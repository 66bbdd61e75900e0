/*
 * Sets up a sample buffer for spectrum analysis and works out how far successive stretches
 * overlap.
 */
#include "meters/measure/SpectrumAccumulator.h"

#include <algorithm>
#include <cmath>

void SpectrumAccumulator::setLength(quint64 length) noexcept
{
    // Limited to the capacity; the cursor restarts but old samples remain until clear.
    length_ = std::min(length, capacity());
    cursor_ = 0;
}

void SpectrumAccumulator::clear() noexcept
{
    std::fill(samples_.begin(), samples_.end(), 0.0f);
    cursor_ = 0;
}

quint64 SpectrumAccumulator::overlapForSpeed(quint64 length, double speed) noexcept
{
    // Written this way round so that NaN also gives 0.
    if (!(speed > 0))
        return 0;
    // At most half the length: 4096 samples overlap by 1024 at speed 0.5 and by 2048 from speed 1
    // up.
    return quint64(std::trunc(double(length) * std::min(speed, 1.0) / 2));
}
