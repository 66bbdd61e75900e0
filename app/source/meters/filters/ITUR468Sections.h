#pragma once

#include <QtGlobal>

#include <array>

/*
    The four second-order sections of the ITU-R BS.468 noise weighting
    curve at the six sample rates it is designed for, which the BS.468 and
    Leq(M) filters share (they differ only in output gain). Coefficients
    are double precision; the history is single precision.
*/
namespace ITUR468Sections {

// Section k: out = c0 in + c1 x1 + c2 x2 - c3 y1 - c4 y2.
using Section = std::array<double, 5>;
using Sections = std::array<Section, 4>;
// Per section: last input, input before, last output, output before.
using History = std::array<float, 16>;

// The rate's index in 44100, 48000, 88200, 96000, 176400, 192000 Hz
// (exact match), or -1.
int rateIndex(double sampleRate) noexcept;
const Sections &sectionsAt(int rateIndex) noexcept;

// Runs the four sections over the block and scales by the gain.
void process(float *samples, quint64 frames, const Sections &sections, double gain, History &z) noexcept;

} // namespace ITUR468Sections
