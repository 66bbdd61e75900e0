/*
 * Turns a speed into a whole number of frames, bounding the speed before any power is taken.
 */
#include "meters/measure/FramesPerEntry.h"

#include <algorithm>
#include <cmath>

namespace FramesPerEntry {

double clampedSpeed(double speed) noexcept
{
    // std::clamp would hand NaN straight back, since both of its comparisons are false.
    if (std::isnan(speed))
        return 0;
    return std::clamp(speed, slowestSpeed, fastestSpeed);
}

quint64 framesPerEntry(double speed, double slowBase) noexcept
{
    const double s = clampedSpeed(speed);
    // With base 4, speed -0.5 gives 512 x 2 = 1024; speed 8.5 gives about 1.41, cut to 1.
    const double frames = s > 0 ? 512.0 / std::pow(2.0, s) : 512.0 * std::pow(slowBase, -s);
    return std::max<quint64>(1, quint64(frames));
}

} // namespace FramesPerEntry
