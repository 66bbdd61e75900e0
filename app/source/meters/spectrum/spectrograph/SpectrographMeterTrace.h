#pragma once

#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

/*
    The spectrum analyser's trace: the shared analysis with its bands on
    the grid chosen by `interpolation` (stored as "interpolation"): 0 one
    band per FFT bin, 15, 25 and 31 the band tables, any other c bands
    per octave (see SpectrumBandGrid). Up to 32768 bands, N up to 65536;
    by default N = 65536, 12 bands per octave, drawn as lines. A band
    then holds the Blackman window's whole main lobe from about 40 Hz up
    (where the meter's default range starts), so a sine at a band centre
    reads its amplitude within 0.2 dB; at 8192 the bands below 300 Hz
    held only part of it and read up to 2.9 dB low. Below 38 Hz no N up
    to 65536 resolves semitone bands. Documents keep the resolution they
    store.

    The band layout waits for a sample rate: until the first
    initialisation the display keeps its full capacity of zeros.
*/
class SpectrographMeterTrace : public SpectrumAnalysisTrace
{
    METER_TRACE_CLASS(SpectrographMeterTrace)

public:
    struct Key : SpectrumAnalysisTrace::Key
    {
        static inline const QString interpolation = QStringLiteral("interpolation");
    };

    static constexpr unsigned defaultResolution = 16;
    static constexpr unsigned largestResolution = 16;
    static constexpr quint64 bandCapacity = 32768;

    SpectrographMeterTrace();

    unsigned interpolation() const noexcept { return interpolation_; }
    // Codes beyond an unsigned 32-bit number are held at its largest.
    void setInterpolation(qint64 interpolation);

protected:
    std::optional<quint64> bandCountFor(quint64 fftLength) const override;
    std::unique_ptr<SpectrumBandLayout> layBands(quint64 count, quint64 fftLength) const override;
    void addKindProperties(QVariantMap &properties) const override;
    void setKindProperties(const QVariantMap &properties) override;

private:
    std::atomic<unsigned> interpolation_{12};
};
