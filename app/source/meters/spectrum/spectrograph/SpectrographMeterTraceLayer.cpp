/*
 * Tells the shared trace drawing where this trace's bands lie and which levels bound the picture.
 * A band number becomes a frequency through the trace's grid, and the frequency becomes a position
 * through the meter's range. The layer reads both objects afresh on each call and keeps no copy of
 * their settings. The meter pointer is not owned and may be null.
 */
#include "meters/spectrum/spectrograph/SpectrographMeterTraceLayer.h"

#include "meters/layers/frequency/FrequencyScale.h"
#include "meters/spectrum/spectrograph/SpectrographMeter.h"
#include "meters/spectrum/spectrograph/SpectrographMeterTrace.h"

void SpectrographMeterTraceLayer::setTrace(const std::shared_ptr<SpectrographMeterTrace> &trace)
{
    setAnalysisTrace(trace);
}

const SpectrographMeterTrace *SpectrographMeterTraceLayer::trace() const noexcept
{
    // The cast is unchecked and relies on the trace having come in through setTrace, whose
    // parameter admits only this class. A null trace stays null.
    return static_cast<const SpectrographMeterTrace *>(analysisTrace().get());
}

float SpectrographMeterTraceLayer::frequencyForBin(quint64 band) const noexcept
{
    const SpectrographMeterTrace *drawn = trace();
    return drawn ? SpectrumTraceGeometry::bandFrequency(band, drawn->interpolation(), drawn->sampleRate(),
                                                        drawn->resolution())
                 : 0.0f;
}

bool SpectrographMeterTraceLayer::amplitudeAxis(double &minimum, double &maximum) const
{
    // On false the two outputs are left untouched, so the caller must not read them.
    if (!meter_ || !FrequencyScale::isUsableRange(meter_->minimumFrequency(), meter_->maximumFrequency()))
        return false;
    minimum = meter_->minimumAmplitude();
    maximum = meter_->maximumAmplitude();
    return true;
}

float SpectrographMeterTraceLayer::bandPosition(quint64 band) const
{
    // Needs a meter, as meter_ is used without a test here; amplitudeAxis and bandLayout are the
    // calls that report its absence.
    return SpectrumTraceGeometry::positionForFrequency(double(frequencyForBin(band)), meter_->minimumFrequency(),
                                                       meter_->maximumFrequency());
}

std::optional<SpectrumTraceLayer::BandLayout> SpectrographMeterTraceLayer::bandLayout() const
{
    const SpectrographMeterTrace *drawn = trace();
    if (!drawn || !meter_)
        return std::nullopt;
    // These are the five values bandPosition depends on, so equal layouts mean equal positions. A
    // further input to the position has to be added here too. The amplitude bounds are left out
    // because they do not move a band along the frequency axis.
    return BandLayout{double(drawn->interpolation()), drawn->sampleRate(), double(drawn->resolution()),
                      meter_->minimumFrequency(), meter_->maximumFrequency()};
}
