#pragma once

#include "audio/ZEPVector.h"

#include <QtGlobal>

#include <memory>
#include <vector>

/*
    The averaging step of the spectrum traces: the mean of the latest S
    band spectra (a moving average over about `seconds`), or of every
    spectrum since the last reset when `seconds` is infinite.

    The mean is taken over the spectra stored so far, at most S, so the
    first analysis after a reset already reads its full level. Sums are
    kept in double precision and updated by the spectrum that enters and
    the one that leaves, so a long average costs no more per analysis
    than a short one.

    Amplitudes are averaged in power, as Welch's method does: the mean
    of their squares, shown as its root. The mean of the amplitudes
    themselves reads noise low (by 1 dB in a band of one bin); a steady
    sine reads the same either way. Signed values (level differences,
    phasor parts) are averaged as they are.

    Made on the main thread (it allocates); `add` and `clear` run under
    the trace's analysis lock on the render thread and allocate nothing.
*/
class SpectrumAveraging
{
public:
    // Slots the averaging keeps at most; the moving sums of a long average
    // stay within tens of megabytes.
    static constexpr quint64 maximumStoredValues = quint64(1) << 23;

    // Slots for `seconds` at `analysesPerSecond` (the sample rate over N,
    // rounded): 1 for an infinite time, trunc(seconds x analyses) for a
    // positive one, 0 otherwise (no averaging); at most as many as hold
    // `bands` values each within maximumStoredValues.
    static quint64 slotCount(double seconds, double sampleRate, quint64 fftLength, quint64 bands) noexcept;

    // Null for no slots or no bands. Signed values are averaged as they
    // are, amplitudes in power.
    static std::unique_ptr<SpectrumAveraging> create(double seconds, double sampleRate, quint64 fftLength,
                                                     quint64 bands, bool signedValues = false);

    quint64 ringSlots() const noexcept { return ringSlots_; }
    quint64 bands() const noexcept { return bands_; }
    // Spectra stored since the last reset.
    quint64 stored() const noexcept { return stored_; }

    // Adds `bands` values (at most the bands it was made for) and writes
    // the mean of the stored spectra to `mean`.
    void add(const float *values, float *mean, quint64 bands) noexcept;
    void clear() noexcept;

private:
    SpectrumAveraging(quint64 ringSlots, quint64 bands, bool infinite, bool signedValues);

    // A value as the sums keep it (its square for an amplitude), and a
    // mean of those as shown.
    double kept(float value) const noexcept;
    float shown(double mean) const noexcept;
    // `add` for the two amplitudes from `band` on, endless and moving.
    // `share` is one over the spectra in the mean.
    void addEndlessPowers(const float *values, float *mean, quint64 band, double share) noexcept;
    void addMovingPowers(const float *values, float *slot, float *mean, quint64 band, double share) noexcept;
    static ZEPVector::Pair rootOfMean(ZEPVector::Pair sum, double share) noexcept;

    quint64 ringSlots_;
    quint64 bands_;
    bool infinite_;
    bool signed_;
    quint64 stored_ = 0;
    // The kept form of the latest spectra, and its sums.
    std::vector<float> ring_;
    std::vector<double> sums_;
};
