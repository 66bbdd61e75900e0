/*
 * Places the bands of one trace on the meter's logarithmic frequency axis. bandPosition() asks
 * frequencyForBin() for a band's frequency, which depends on the trace's grid, and turns it into a
 * position between the meter's bounds; amplitudeAxis() supplies the level range or refuses when
 * there is no usable axis.
 */
#include "meters/spectrum/SpectrographMeterTraceLayer.h"

#include "meters/layers/FrequencyScale.h"
#include "meters/measure/SpectrumBandGrid.h"
#include "meters/model/MeterFunctions.h"
#include "meters/spectrum/SpectrographMeter.h"
#include "meters/spectrum/SpectrographMeterTrace.h"

#include <cmath>

void SpectrographMeterTraceLayer::setTrace(const std::shared_ptr<SpectrographMeterTrace> &trace)
{
    setAnalysisTrace(trace);
}

const SpectrographMeterTrace *SpectrographMeterTraceLayer::trace() const noexcept
{
    // The cast relies on the trace having been set through setTrace(), which accepts this type
    // only.
    return static_cast<const SpectrographMeterTrace *>(analysisTrace().get());
}

float SpectrographMeterTraceLayer::frequencyForBin(quint64 band) const noexcept
{
    const SpectrographMeterTrace *drawn = trace();
    if (!drawn)
        return 0;
    const unsigned grid = drawn->interpolation();
    // A band past the end of its table yields 0 instead of reading out of range.
    auto tableEntry = [band](const QList<double> &table) {
        return band < quint64(table.size()) ? float(table[qsizetype(band)]) : 0.0f;
    };
    switch (grid) {
    case SpectrumBandGrid::rawBins:
        // A raw bin is the sample rate divided by 2 to the resolution: at 48000 Hz and resolution
        // 12 that is 48000 / 4096 = 11.71875 Hz, so band 100 lies at 1171.875 Hz.
        return float(band) * float(drawn->sampleRate() / double(std::exp2(float(drawn->resolution()))));
    case 15:
        return tableEntry(twoThirdOctaveBandFrequencies());
    case 25:
        return tableEntry(criticalBandFrequencies());
    case 31:
        return tableEntry(thirdOctaveBandFrequencies());
    default:
        return SpectrumTraceGeometry::octaveBandFrequency(band, grid);
    }
}

bool SpectrographMeterTraceLayer::amplitudeAxis(double &minimum, double &maximum) const
{
    // On false both outputs keep the values they had.
    if (!meter_ || !FrequencyScale::isUsableRange(meter_->minimumFrequency(), meter_->maximumFrequency()))
        return false;
    minimum = meter_->minimumAmplitude();
    maximum = meter_->maximumAmplitude();
    return true;
}

float SpectrographMeterTraceLayer::bandPosition(quint64 band) const
{
    // Uses meter_ without a null check, so a meter must be set first; amplitudeAxis() returns
    // false when there is none.
    return SpectrumTraceGeometry::positionForFrequency(double(frequencyForBin(band)), meter_->minimumFrequency(),
                                                       meter_->maximumFrequency());
}
