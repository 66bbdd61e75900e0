/*
 * Places the high-end trace's bands on the frequency axis, reading range and width from the meter
 * on each call. amplitudeAxis() reports whether there is anything to draw against, and
 * bandPosition() relies on a meter being set.
 */
#include "meters/spectrum/highend/HighEndMeterTraceLayer.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/spectrum/highend/HighEndMeter.h"
#include "meters/spectrum/highend/HighEndMeterTrace.h"

void HighEndMeterTraceLayer::setTrace(const std::shared_ptr<HighEndMeterTrace> &trace)
{
    setAnalysisTrace(trace);
}

float HighEndMeterTraceLayer::frequencyForBin(quint64 band) const noexcept
{
    if (!meter_ || !(meter_->width() > 0))
        return 0;
    // At 600 points over 6000 to 24000 Hz, band 10 lies at 6000 + 30 * 10 = 6300 Hz. The division
    // uses the untruncated width.
    const auto low = float(meter_->minimumFrequency());
    const auto high = float(meter_->maximumFrequency());
    return low + float(double(high - low) / meter_->width()) * float(band);
}

bool HighEndMeterTraceLayer::amplitudeAxis(double &minimum, double &maximum) const
{
    // Returning false leaves both outputs untouched.
    if (!meter_ || !(meter_->width() > 0)
        || !FrequencyScale::isUsableRange(meter_->minimumFrequency(), meter_->maximumFrequency()))
        return false;
    minimum = meter_->minimumAmplitude();
    maximum = meter_->maximumAmplitude();
    return true;
}

float HighEndMeterTraceLayer::bandPosition(quint64 band) const
{
    return SpectrumTraceGeometry::positionForFrequency(double(frequencyForBin(band)), meter_->minimumFrequency(),
                                                       meter_->maximumFrequency());
}
