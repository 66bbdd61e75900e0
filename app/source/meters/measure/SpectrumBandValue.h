#pragma once

#include "audio/ZEPVector.h"
#include "meters/measure/SpectrumBinSpan.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

class SpectrumTransform;

/*
    The value of one band of a spectrum: the bins' magnitudes between two
    frequencies, as a linear amplitude.

    "white" gives the mean magnitude over the covered bins (white noise
    lies flat); "pink" sums their energy, so noise with equal energy per
    octave lies flat on the octave grids and a sine reads its amplitude
    in any band that holds its window's main lobe. The first and last
    bins count by the part of them the band covers. A band narrower than
    a bin is finer than the transform resolves: under "pink" it reads
    the level of the bin its centre lies in, so a sine reads its
    amplitude there up to the window's scalloping; under "white" a band
    within one bin reads that bin, one straddling two their weighted
    mean.

    Edges are taken as they come from documents and settings: bins below
    0 or above the last are never read, a band at or above half the
    sample rate, an empty or reversed band and one with an edge that is
    not a number read 0. Render thread: no allocation, no lock.

    A trace whose bands stay put works each band's bins out once with
    `readingBetween` (when its layout changes) and reads every spectrum
    through `value`; that gives what `valueBetween` gives for the edges.
*/
class SpectrumBandValue
{
public:
    // The magnitudes of the transform's last spectrum at the sample rate.
    SpectrumBandValue(const SpectrumTransform &transform, double sampleRate, bool pink) noexcept;

    // What a band between two frequencies reads: its bins and shares, and
    // the one bin it reads when narrower than a bin. Any thread.
    struct Reading
    {
        SpectrumBinSpan span;
        quint64 narrowBin = 0;
        // False for a band that covers no bins (it reads 0).
        bool covers = false;
        bool narrow = false;
    };
    static Reading readingBetween(float start, float end, double sampleRate, quint64 fftLength) noexcept;

    float valueBetween(float start, float end) const noexcept;
    // The band a reading stands for (made for this transform's length).
    // Inline: a layout reads every band of every spectrum through it.
    float value(const Reading &reading) const noexcept;
    quint64 fftLength() const noexcept { return binCount_ * 2; }
    bool isPink() const noexcept { return pink_; }
    // What a band that sums energy ("pink", wider than a bin, more than
    // one bin) reads before its root is scaled by energyScale, so that a
    // layout finishes many bands in vectors. Those reading one bin take
    // its magnitude times coherentScale.
    float energy(const SpectrumBinSpan &span) const noexcept;
    const float *magnitudes() const noexcept { return magnitudes_; }
    // The factors that make a bin's magnitude and a band's root energy
    // amplitudes: the inverses of the transform's coherent and energy
    // gains, so that a band takes a product rather than a division.
    float coherentScale() const noexcept { return coherentScale_; }
    float energyScale() const noexcept { return energyScale_; }
    // Bin k alone as an amplitude (the raw-bin grid), without weighting.
    float binValue(quint64 k) const noexcept;

private:
    const float *magnitudes_;
    quint64 binCount_;
    double nyquist_;
    float coherentScale_;
    float energyScale_;
    bool pink_;
};

inline float SpectrumBandValue::value(const Reading &reading) const noexcept
{
    if (!reading.covers)
        return 0.0f;
    const SpectrumBinSpan &span = reading.span;
    const quint64 a = span.first;
    const quint64 b = span.last;
    if (a == b)
        return magnitudes_[a] * coherentScale_;
    if (pink_ && reading.narrow)
        return magnitudes_[reading.narrowBin] * coherentScale_;
    if (pink_)
        return std::sqrt(energy(span)) * energyScale_;
    return std::max(0.0f, span.weightedMean(magnitudes_) * coherentScale_);
}

inline float SpectrumBandValue::energy(const SpectrumBinSpan &span) const noexcept
{
    const quint64 a = span.first;
    const quint64 b = span.last;
    // The whole bins between are summed eight at a time: a wide band
    // holds hundreds of them.
    const float *whole = magnitudes_ + a + 1;
    return magnitudes_[b] * magnitudes_[b] * span.lastShare + magnitudes_[a] * magnitudes_[a] * span.firstShare
           + ZEPVector::dotProduct(whole, whole, quint32(b - a - 1));
}
