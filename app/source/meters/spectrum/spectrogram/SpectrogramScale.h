#pragma once

#include <vector>

/*
    Where the spectrogram's picture, grid lines, ruler marks and readouts
    fall, as pure functions of the meter's numbers: a panel's frequency
    axis is logarithmic from the minimum at its bottom to the maximum at
    its top, the time axis runs back from the right edge (the present)
    at the meter's points per second.

    Every function gives nothing (no lines, no marks, no picture) unless
    0 < minimum < maximum and a rate is known, and every loop over time
    marks is bounded by `mostTimeMarks`, whatever the stored bounds and
    speed. Positions are taken in single precision where the display
    takes them so (logarithms of frequencies, the speed). Any thread.
*/
namespace SpectrogramScale {

// More time lines or labels than any screen shows: the bound of a slow
// speed on a wide view.
constexpr int mostTimeMarks = 4096;
// The frequency ruler's labels and where they stand.
struct FrequencyMark
{
    const char *text;
    float frequency;
};
inline constexpr FrequencyMark frequencyMarks[] = {{"10 Hz", 10}, {"100 Hz", 100}, {"1 kHz", 1000}, {"10 kHz", 10000}};

// The single-precision log10 position of f between the bounds: 0 at the
// minimum, 1 at the maximum, not clamped.
double logPosition(double frequency, double minimum, double maximum) noexcept;

// Points per second of history: the rate over the samples per point of
// the speed taken in single precision; 0 without a rate.
double pointsPerSecond(double sampleRate, double speed) noexcept;

// Where each row of the picture stands, as fractions of a panel's height
// on its axis: row k (band k of the grid, as the trace measured it for
// an FFT of fftLength samples) from its band's lower edge to its upper
// edge (SpectrumBandGrid::bandEdges), whatever the grid. None without a
// rate or a usable range.
struct RowSpan
{
    double bottom = 0;
    double top = 0;
    bool operator==(const RowSpan &) const = default;
};
std::vector<RowSpan> rowSpans(double minimum, double maximum, double sampleRate, unsigned grid,
                              unsigned long long fftLength, unsigned long long rows);

// The grid's time lines in a picture area `width` wide: the right edge,
// then one a second further left, while right of 0.
std::vector<double> timeLines(double width, double pointsPerSecond);
// The grid's frequency lines in an area `height` high: 1 to 10 times each
// power of ten from 1 Hz to 10 kHz, up to half the rate.
std::vector<double> frequencyLines(double height, double minimum, double maximum, double sampleRate);

// The time ruler's marks before thinning: centred k seconds left of the
// right edge of a ruler `width` wide, k = 1, 2, ... while right of -30.
struct TimeMark
{
    unsigned long seconds = 0;
    double centre = 0;
};
std::vector<TimeMark> timeMarks(double width, double pointsPerSecond);

// The readouts of a crosshairs area `width` by `height` over `panels`
// stacked panels: seconds back from the right edge, and the frequency at
// a height folded into the panel under it (the top edge reads the
// maximum). Frequencies are 0 for an unusable range, times 0 without a
// rate.
double secondsForPosition(double x, double width, double sampleRate, double speed) noexcept;
double panelFraction(double y, double height, unsigned long long panels) noexcept;
float frequencyForPosition(double y, double height, unsigned long long panels, double minimum, double maximum) noexcept;

} // namespace SpectrogramScale
