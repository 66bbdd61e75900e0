#pragma once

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

    // Null for no slots or no bands. Signed values (level differences,
    // phasors) are averaged as they are; others never read below 0.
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

    quint64 ringSlots_;
    quint64 bands_;
    bool infinite_;
    bool signed_;
    quint64 stored_ = 0;
    std::vector<float> ring_;
    std::vector<double> sums_;
};
