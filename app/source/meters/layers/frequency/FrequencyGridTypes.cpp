/*
 * Maps a grid type's name to frequencies and places them on a log axis, as bare positions for grid
 * lines or as ranked labels for the ruler. Both entry points take their frequencies from
 * gridFrequencies, so a change to a type there reaches lines and labels alike.
 */
#include "meters/layers/frequency/FrequencyGridTypes.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/model/MeterFunctions.h"

namespace {

std::vector<float> gridTableFrequencies(const QList<double> &table)
{
    std::vector<float> frequencies;
    for (double frequency : table)
        frequencies.push_back(float(frequency));
    return frequencies;
}

// The frequencies the grid type names, for an axis `width` points wide;
// `ruler` makes the decade test as the ruler does.
std::vector<float> gridFrequencies(const QString &type, double low, double high, double width, bool ruler)
{
    if (type == QLatin1String("logarithmic"))
        return FrequencyScale::logarithmicFrequencies(low, high, width, ruler);
    if (type == QLatin1String("linear"))
        return gridTableFrequencies(thirdOctaveBandFrequencies());
    if (type == QLatin1String("critical"))
        return gridTableFrequencies(criticalBandFrequencies());
    if (type == QLatin1String("musical"))
        return FrequencyScale::musicalFrequencies(low, high, width);
    // An unknown type ends here, as does "none" on the ruler's path, and so gets no labels.
    return {};
}

} // namespace

std::optional<std::vector<double>> FrequencyGridTypes::gridLines(const QString &gridType, double low, double high,
                                                                 double width)
{
    // No value and an empty vector differ for FrequencyGridLayer: the first suppresses the rows
    // too, the second leaves them.
    if (gridType == QLatin1String("none"))
        return std::nullopt;
    std::vector<double> positions;
    // The table types ignore the range, so it is checked here before logPosition takes its
    // logarithms.
    if (!FrequencyScale::isUsableRange(low, high))
        return positions;
    for (float frequency : gridFrequencies(gridType, low, high, width, false))
        positions.push_back(FrequencyScale::logPosition(double(frequency), low, high));
    return positions;
}

std::vector<FrequencyRulerLayer::Label> FrequencyGridTypes::rulerLabels(const QString &gridType, double low,
                                                                        double high, double width)
{
    using Kind = FrequencyRulerLayer::LabelKind;
    const Kind kind = gridType == QLatin1String("musical")       ? Kind::Notes
                      : gridType == QLatin1String("logarithmic") ? Kind::LogarithmicLines
                                                                 : Kind::TableFrequencies;
    // The frequencies are floats, so the bounds are rounded alike: a line at 20.1 is about
    // 20.1000004 as a float and would fall beyond a double upper bound of 20.1.
    return FrequencyRulerLayer::logAxisLabels(gridFrequencies(gridType, low, high, width, true), double(float(low)),
                                              double(float(high)), kind);
}
