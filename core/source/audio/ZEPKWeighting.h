#pragma once

#include <QtGlobal>

/*
    The K weighting of loudness measurement, designed for any sample rate:
    a +4 dB high shelf at 1500 Hz (the audio-EQ cookbook's, Q = 1/sqrt 2)
    followed by the RLB high-pass at 38.13547 Hz. At 48 kHz the two
    sections are the standard's own constants.

    Each section is a direct-form-I biquad whose histories are floats and
    whose arithmetic is double: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
    Filtering allocates nothing; render threads may call it.
*/
namespace ZEPKWeighting {

// b0, b1, b2, a1, a2, each divided by a0.
struct Section
{
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

struct Design
{
    Section shelf;
    Section highPass;
};

// x[n-1], x[n-2] and y[n-1], y[n-2] of one section.
struct History
{
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Both sections for the sample rate (> 0).
Design designForSampleRate(double sampleRate) noexcept;

// Runs one section over `frames` samples from `in` to `out` (which may be
// the same array), carrying the history from block to block.
void filterSection(const Section &section, History &history, const float *in, float *out, quint64 frames) noexcept;

} // namespace ZEPKWeighting
