/*
 * Maps amplitude to a place on the level axis and back, and lays out the axis's marks. Grid and
 * ruler both turn decibels into an amplitude and then use the same position law, so lines and
 * labels agree.
 */
#include "meters/history/HistoryLevelLaw.h"

#include "foundation/text/ZEPFormat.h"
#include "meters/layers/frequency/RulerLabelChoice.h"

#include <cmath>

namespace HistoryLevelLaw {

namespace {
constexpr int markStep = 6;
constexpr int lowestMark = -72;

float amplitudeForDecibels(int decibels) noexcept
{
    return float(std::pow(10.0, decibels / 20.0));
}
} // namespace

double positionForAmplitude(float amplitude) noexcept
{
    // Written as a negation so that NaN, like zero and negative input, lands at 0.
    if (!(amplitude > 0))
        return 0;
    // An amplitude of 0.025 gives sqrt(25) / 10 x 0.5 = 0.25.
    if (amplitude < 0.1f)
        return std::sqrt(double(1000 * amplitude)) / 10 * 0.5;
    return (20 * std::log10(double(amplitude)) + 20) * 0.025 + 0.5;
}

float decibelsForPosition(double position) noexcept
{
    const double amplitude =
        position < 0.5 ? std::pow(20 * position, 2) / 1000 : std::pow(10.0, ((position - 0.5) / 0.025 - 20) / 20);
    // Position 0.25 gives 25 / 1000 = 0.025, about -32 dB; position 0 gives minus infinity.
    return 20 * std::log10(float(amplitude));
}

std::vector<double> gridPositions()
{
    std::vector<double> positions;
    for (int decibels = -markStep; decibels >= lowestMark; decibels -= markStep)
        positions.push_back(positionForAmplitude(amplitudeForDecibels(decibels)));
    return positions;
}

std::vector<Mark> rulerMarks()
{
    std::vector<Mark> marks;
    for (int decibels = lowestMark; decibels <= 0; decibels += markStep)
        marks.push_back({ZEPStringWithFormat(QStringLiteral("%.0f"), double(decibels)),
                         positionForAmplitude(amplitudeForDecibels(decibels)),
                         RulerLabelChoice::stepRank(decibels, 0, markStep)});
    return marks;
}

} // namespace HistoryLevelLaw
