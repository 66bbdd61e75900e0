/*
 * Places the low-end trace's bands on a linear axis starting at 0 Hz. amplitudeAxis() turns down a
 * maximum that is not positive and finite, the value bandPosition() divides by.
 */
#include "meters/spectrum/lowend/LowEndMeterTraceLayer.h"

#include "meters/spectrum/lowend/LowEndMeter.h"
#include "meters/spectrum/lowend/LowEndMeterTrace.h"

#include <cmath>

void LowEndMeterTraceLayer::setTrace(const std::shared_ptr<LowEndMeterTrace> &trace)
{
    setAnalysisTrace(trace);
}

bool LowEndMeterTraceLayer::amplitudeAxis(double &minimum, double &maximum) const
{
    if (!meter_ || !(meter_->maximumFrequency() > 0) || !std::isfinite(meter_->maximumFrequency()))
        return false;
    minimum = meter_->minimumAmplitude();
    maximum = meter_->maximumAmplitude();
    return true;
}

float LowEndMeterTraceLayer::bandPosition(quint64 band) const
{
    // Band k is centred on k + 1 Hz: with a 200 Hz maximum, band 49 sits at 50 / 200 = 0.25.
    return float((double(band) + 1) / meter_->maximumFrequency());
}
