#pragma once

#include "meters/spectrum/analyser/SpectrumAnalysisTrace.h"

/*
    The spectrum analyser's trace: the shared analysis with its bands on
    the grid chosen by `interpolation` (stored as "interpolation"): 0 one
    band per FFT bin, 15, 25 and 31 the band tables, any other c bands
    per octave (see SpectrumBandGrid). Up to 32768 bands, N up to 65536;
    by default N = 8192, 12 bands per octave, drawn as lines: one
    analysis every 0.17 s at 48 kHz, so a new tone shows within 0.2 s.
    A sine at a band centre reads its amplitude within 0.2 dB where the
    band holds the Blackman window's main lobe, from 311 Hz up at
    N = 8192; the narrower bands below hold only part of it and read a
    sine up to 2.9 dB low (bench/AppSpectrumResponseBench.cpp, case
    ToneInBands). A higher resolution resolves them (N = 65536 from
    39 Hz) at the price of one analysis every 1.4 s.
    Documents keep the resolution they store.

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

    static constexpr unsigned defaultResolution = 13;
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
