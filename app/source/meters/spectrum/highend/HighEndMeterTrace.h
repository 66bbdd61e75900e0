#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

/*
    The high-end meter's trace: the shared analysis with equal bands
    spread linearly from the meter's minimum to its maximum frequency, one
    per point of the meter's plot width (at most 2048), so each band is
    one bar. N is 8192 by default, the most it can be: the default 30 Hz
    bands (600 points over 18 kHz) are then wider than the Blackman
    window's main lobe, so a sine reads its amplitude in its band (at
    4096 they held less than the whole lobe and read a third of a dB low).
    Documents keep the resolution they store. Drawn as bars.

    It follows its HighEndMeter's "width" (a new width lays the bands out
    again and starts the display from zero) and frequency range (a new
    one works the band edges out again, the display going on). The
    render thread reads the trace's own band layout, never the meter,
    which a trace leaving its meter forgets outside the traces lock. Without a meter there are no bands. A range
    whose edges are reversed or equal gives bands that read 0.
*/
class HighEndMeterTrace : public SpectrumAnalysisTrace
{
    METER_TRACE_CLASS(HighEndMeterTrace)

public:
    static constexpr unsigned defaultResolution = 13;
    static constexpr unsigned largestResolution = 13;
    static constexpr quint64 bandCapacity = 2048;

    HighEndMeterTrace();
    ~HighEndMeterTrace() override;

    void setMeter(Meter *meter) noexcept override;

protected:
    std::optional<quint64> bandCountFor(quint64 fftLength) const override;
    std::unique_ptr<SpectrumBandLayout> layBands(quint64 count, quint64 fftLength) const override;
    bool clearsDisplayOnNewLayout() const noexcept override { return true; }

private:
    void followRange();

    double width_ = 0;
    std::atomic<double> minimumFrequency_{0.0};
    std::atomic<double> maximumFrequency_{0.0};
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
