#include "audio/ZEPPeakRise.h"

#include <cmath>

namespace {

// One sample's step: a magnitude at or above the shown value moves it
// toward the magnitude, leaving `keep` of the distance (take = 1 - keep).
inline double riseWithSample(double shown, double magnitude, double keep, double take) noexcept
{
    return magnitude >= shown ? shown * keep + magnitude * take : shown;
}

} // namespace

std::optional<double> ZEPPeakRise::valueAfterBlock(double shown, float peak, const float *samples, quint64 frames,
                                                   double seconds) const noexcept
{
    if (!(double(peak) >= shown) || !(riseTime_ > 0.0) || frames == 0 || !samples)
        return std::nullopt;
    const double keep = std::pow(riseAmount_, seconds / (double(frames) * riseTime_));
    return riseThroughSamples(shown, samples, frames, keep);
}

// Two samples go at a time: when both rise, the second step is folded
// into the first (keep^2 x shown + ...), so a run of rising samples waits
// on one multiplication and one addition per pair instead of per sample.
double ZEPPeakRise::riseThroughSamples(double shown, const float *samples, quint64 frames, double keep) noexcept
{
    const double take = 1.0 - keep;
    const double keepTwice = keep * keep;
    quint64 i = 0;
    for (; i + 1 < frames; i += 2) {
        const double first = std::fabs(samples[i]);
        const double second = std::fabs(samples[i + 1]);
        const double afterFirst = riseWithSample(shown, first, keep, take);
        if (first >= shown && second >= afterFirst)
            shown = shown * keepTwice + (first * take * keep + second * take);
        else
            shown = riseWithSample(afterFirst, second, keep, take);
    }
    if (i < frames)
        shown = riseWithSample(shown, std::fabs(samples[i]), keep, take);
    return shown;
}
