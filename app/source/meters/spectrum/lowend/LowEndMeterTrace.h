#pragma once

#include "foundation/observation/ZEPObservations.h"
#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

/*
    The low-end meter's trace: the shared analysis with bands 1 Hz wide
    centred on every whole frequency from 1 Hz up to the meter's maximum
    frequency (band k on k + 1 Hz; the first from 1 to 1.5 Hz, the last
    ending at the maximum), at most 10000 bands. N is at most 131072
    (32768 by default); drawn as bars.

    The default window is the flat top: a 1 Hz band is narrower than a
    bin and reads the bin its centre lies in, so a sine at a band centre
    reads the window's scalloping at up to half a bin from that bin's
    centre: within 0.02 dB from 10 Hz up for the flat top (0.12 dB from
    3 Hz, where the sine's mirror below 0 Hz nears the main lobe), up to
    1.1 dB for the Blackman. No N up to 131072 gives bands wide enough to
    hold the Blackman window's main lobe. Documents keep the window they
    store.

    It follows its LowEndMeter's "maximumFrequency": a new one changes the
    band count (bands that stay keep their values) and restarts the
    averaging. The render thread reads the trace's own band layout, never
    the meter. Without a meter there are no bands.
*/
class LowEndMeterTrace : public SpectrumAnalysisTrace
{
    METER_TRACE_CLASS(LowEndMeterTrace)

public:
    static constexpr unsigned defaultResolution = 15;
    static constexpr unsigned largestResolution = 17;
    static constexpr quint64 bandCapacity = 10000;

    LowEndMeterTrace();
    ~LowEndMeterTrace() override;

    void setMeter(Meter *meter) noexcept override;

protected:
    std::optional<quint64> bandCountFor(quint64 fftLength) const override;
    std::unique_ptr<SpectrumBandLayout> layBands(quint64 count, quint64 fftLength) const override;

private:
    void followMaximumFrequency();

    std::atomic<double> maximumFrequency_{0.0};
    // Declared last: the observations end before anything they use goes.
    ZEPObservations observations_;
};
