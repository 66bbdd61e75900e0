#pragma once

#include <QtGlobal>

#include <cmath>

// Frames of a play position.
namespace ZEPPlaybackFrames {

// Frames of a time at a rate, rounded half away from zero; 0 for a time
// before the start or one that is no number.
inline quint64 forSeconds(double seconds, double rate) noexcept
{
    const double frames = std::round(seconds * rate);
    if (!(frames > 0.0))
        return 0;
    return frames >= 9.2e18 ? quint64(9.2e18) : quint64(frames);
}

} // namespace ZEPPlaybackFrames
