/*
 * Translates the spectrum analyser's settings into what its view displays: grid lines, ruler
 * labels, amplitude range and trace layers. Grid and ruler both draw on gridFrequencies(), so they
 * follow the same grid type, and the static functions do the work for any given meter while the
 * member functions apply them to the current one. When the current meter is missing or of another
 * type, each member query falls back to an empty or zero result.
 */
#include "meters/spectrum/SpectrographMeterViewController.h"

#include "meters/layers/FrequencyScale.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/SpectrographMeter.h"
#include "meters/spectrum/SpectrographMeterTrace.h"
#include "meters/spectrum/SpectrographMeterTraceLayer.h"
#include "ui/ZEPLayerView.h"

REGISTER_METER_VIEW_CONTROLLER(SpectrographMeterViewController)

namespace {

// Narrows the table to float so that all grid types return the same kind of list.
std::vector<float> tableFrequencies(const QList<double> &table)
{
    std::vector<float> frequencies;
    for (double frequency : table)
        frequencies.push_back(float(frequency));
    return frequencies;
}

// The frequencies the grid type names, for an axis `width` points wide;
// `ruler` makes the decade test as the ruler does.
std::vector<float> gridFrequencies(const SpectrographMeter &meter, double width, bool ruler)
{
    const QString &type = meter.gridType();
    const double low = meter.minimumFrequency();
    const double high = meter.maximumFrequency();
    if (type == QLatin1String("logarithmic"))
        return FrequencyScale::logarithmicFrequencies(low, high, width, ruler);
    // The two table grids ignore the bounds and the width and return the whole table, including
    // frequencies that lie outside the axis.
    if (type == QLatin1String("linear"))
        return tableFrequencies(thirdOctaveBandFrequencies());
    if (type == QLatin1String("critical"))
        return tableFrequencies(criticalBandFrequencies());
    if (type == QLatin1String("musical"))
        return FrequencyScale::musicalFrequencies(low, high, width);
    return {};
}

} // namespace

SpectrographMeter *SpectrographMeterViewController::spectrographMeter() const noexcept
{
    // Null both for no meter and for a meter of another type, so callers have to test the result.
    return dynamic_cast<SpectrographMeter *>(meter());
}

std::optional<std::vector<double>> SpectrographMeterViewController::gridLinesFor(const SpectrographMeter &meter,
                                                                                 double width)
{
    // No value means that there is no grid at all. An empty list, as returned for an unusable
    // range or an unknown type, is a different answer.
    if (meter.gridType() == QLatin1String("none"))
        return std::nullopt;
    std::vector<double> positions;
    const double low = meter.minimumFrequency();
    const double high = meter.maximumFrequency();
    // Checked before any position is computed, since a logarithmic scale has no place for a bound
    // at or below zero and no extent when the bounds are equal.
    if (!FrequencyScale::isUsableRange(low, high))
        return positions;
    for (float frequency : gridFrequencies(meter, width, false))
        positions.push_back(FrequencyScale::logPosition(double(frequency), low, high));
    return positions;
}

std::vector<FrequencyRulerLayer::Label> SpectrographMeterViewController::rulerLabelsFor(const SpectrographMeter &meter,
                                                                                        double width)
{
    // The bounds are rounded to float and back because the grid frequencies are floats. A bound of
    // 20.1 becomes about 20.10000038, exactly what a grid frequency of 20.1 becomes, so the two
    // still compare equal at the edge of the axis.
    const double low = double(float(meter.minimumFrequency()));
    const double high = double(float(meter.maximumFrequency()));
    return FrequencyRulerLayer::logAxisLabels(gridFrequencies(meter, width, true), low, high,
                                              meter.gridType() == QLatin1String("musical"));
}

QStringList SpectrographMeterViewController::axisKeys() const
{
    using Key = SpectrographMeter::Key;
    // A new setting that moves grid lines, labels or levels belongs in this list; the ruler size
    // is kept apart in layoutKeys() because it changes the margins, not the axis.
    return {Key::gridType, Key::minimumFrequency, Key::maximumFrequency, Key::minimumAmplitude, Key::maximumAmplitude};
}

QStringList SpectrographMeterViewController::layoutKeys() const
{
    return {SpectrographMeter::Key::rulerSize};
}

double SpectrographMeterViewController::rulerSize() const
{
    const auto *spectrograph = spectrographMeter();
    // The meter stores the size as a name, which is converted to points here; without a meter the
    // rulers take no room.
    return spectrograph ? pointSizeForSizeName(spectrograph->rulerSize()) : 0;
}

std::pair<double, double> SpectrographMeterViewController::amplitudeRange() const
{
    const auto *spectrograph = spectrographMeter();
    return spectrograph ? std::pair{spectrograph->minimumAmplitude(), spectrograph->maximumAmplitude()}
                        : std::pair{0.0, 0.0};
}

std::optional<std::vector<double>> SpectrographMeterViewController::gridLines(double width) const
{
    const auto *spectrograph = spectrographMeter();
    // Without a meter the answer is the same as for the "none" grid.
    return spectrograph ? gridLinesFor(*spectrograph, width) : std::nullopt;
}

std::vector<FrequencyRulerLayer::Label> SpectrographMeterViewController::rulerLabels(double width) const
{
    const auto *spectrograph = spectrographMeter();
    return spectrograph ? rulerLabelsFor(*spectrograph, width) : std::vector<FrequencyRulerLayer::Label>();
}

std::shared_ptr<SpectrumTraceLayer>
SpectrographMeterViewController::makeTraceLayer(const std::shared_ptr<MeterTrace> &trace)
{
    auto spectrumTrace = std::dynamic_pointer_cast<SpectrographMeterTrace>(trace);
    // A trace of another type gets no layer, so the caller must be ready for null.
    if (!spectrumTrace)
        return nullptr;
    auto layer = std::make_shared<SpectrographMeterTraceLayer>();
    // The layer keeps a plain pointer that does not own the meter, so the meter has to outlive the
    // layer or be cleared from it.
    layer->setMeter(spectrographMeter());
    layer->setTrace(spectrumTrace);
    return layer;
}

float SpectrographMeterViewController::frequencyForPosition(double x) const
{
    const auto *spectrograph = spectrographMeter();
    // The inverse of the grid's logarithmic placing, using the same two bounds, so a position read
    // off the plot agrees with the lines drawn on it.
    return spectrograph ? logFrequencyForPosition(x, spectrograph->minimumFrequency(), spectrograph->maximumFrequency())
                        : 0.0f;
}
