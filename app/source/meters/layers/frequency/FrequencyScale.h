#pragma once

#include <QString>

#include <vector>

/*
    The frequency axis of the spectrum and transfer views as pure
    functions: where the grid lines and ruler labels of each grid type
    fall, and how a frequency or a note reads.

    The logarithmic grid takes the decades 1 Hz to 100 kHz with a line at
    every whole multiple of the decade's start; a gap wider than 100
    points is cut into ten again, and again, until none is. Only gaps
    that reach into the plotted range are cut, and never more than
    `maximumDepth` times, so a narrow range or a wide plot cannot run
    away. The musical grid steps from an A by 1, 2, 4, ... semitones, the
    first step at least 15 points wide. Every function gives nothing
    unless 0 < minimum < maximum (finite) and the width is positive.

    Frequencies are 32-bit floats as the lines are drawn; candidates come
    in increasing order and may repeat (a cut gap starts again at its
    first line). Any thread.
*/
namespace FrequencyScale {

constexpr double subdivisionGap = 100;
constexpr double musicalStepWidth = 15;
constexpr int maximumDepth = 6;

bool isUsableRange(double minimum, double maximum) noexcept;
// 0 at minimum, 1 at maximum on a log10 axis; not clamped.
double logPosition(double frequency, double minimum, double maximum) noexcept;

// The lines of the "logarithmic" grid over a plot `width` points wide.
// `floatDecades` makes the whole-decade test in single precision, as
// the ruler does.
std::vector<float> logarithmicFrequencies(double minimum, double maximum, double width, bool floatDecades = false);
// The lines of the "musical" grid, from the A at or below the minimum's
// nearest semitone.
std::vector<float> musicalFrequencies(double minimum, double maximum, double width);
// 0, step, 2 step, ... below `end`, or up to it with `includeEnd`.
std::vector<float> evenFrequencies(float end, float step, bool includeEnd);

// "%.0f" below 1 kHz, "%.1fk" of kHz from there.
QString frequencyText(float frequency);
// The note nearest a frequency with its octave, middle C's octave 0
// ("A0" for 440 Hz); empty below the lowest named note (about 15.9 Hz).
QString noteText(float frequency);
// How a note's label ranks on a ruler: the A of each octave above the
// other notes.
int noteRank(float frequency);

// A line at v points covers the first device pixel at or below v.
double snapped(double position, double contentsScale) noexcept;

} // namespace FrequencyScale
