#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

// Frame counts and positions from times in frames (seconds times a rate),
// rounded half away from zero, for sizes and offsets that must stay
// within a buffer: what is no number counts as 0, and what lies beyond
// the 64-bit range is held at its edge.
namespace ZEPAudioArrangementFrames {

constexpr double largest = 9.2e18;

// The largest time in seconds (about 31 years) a stored position or length
// may hold: its frames at any rate stay whole numbers a double holds
// exactly, and a block of a search still moves a position that far out.
constexpr double largestTime = 1.0e9;

// A count or offset: 0 for anything not above 0.
inline quint64 of(double frames) noexcept
{
    const double rounded = std::round(frames);
    if (!(rounded > 0.0))
        return 0;
    return rounded >= largest ? quint64(largest) : quint64(rounded);
}

// A position that may lie before 0.
inline qint64 signedOf(double frames) noexcept
{
    const double rounded = std::round(frames);
    if (std::isnan(rounded))
        return 0;
    return qint64(std::clamp(rounded, -largest, largest));
}

} // namespace ZEPAudioArrangementFrames
