#pragma once

#include <QtGlobal>

/*
    How many frames one entry of a scrolling history stands for, by the
    meter's speed s: 512 / 2^s for s > 0, else 512 x base^(-s) (base 4;
    the Leq meter's is 8), computed in double precision and truncated.
    Every time-domain and history meter takes its block length and its
    grid spacing from here, so a speed read from a document can never
    give a block of 0 frames (a block loop that never ends) or a spacing
    so small that a drawing loop never ends: the speed is kept within
    slowest ... fastest first, and a speed that is not a number counts as 0.
*/
namespace FramesPerEntry {

constexpr double slowestSpeed = -1;
constexpr double fastestSpeed = 9;

// The speed within slowest ... fastest; NaN gives 0.
double clampedSpeed(double speed) noexcept;
// Frames per entry of the clamped speed: 1 at the fastest, 2048 at the
// slowest with base 4.
quint64 framesPerEntry(double speed, double slowBase = 4) noexcept;

} // namespace FramesPerEntry
