#pragma once

#include <QtGlobal>

#include <optional>

/*
    The FFT bins a band between two frequencies covers: bin k is centred
    on k x rate/N and reaches half a bin width either side; the first and
    last bins count by the share of them the band covers. Only the
    computed bins 0 .. N/2 - 1 take part: a band that runs past the last
    bin counts that bin whole.

    A band at or above half the rate, an empty or reversed one and one
    with an edge that is not a number cover no bins. Single precision, as
    the stored spectra were computed, so that bands fall on the same bins
    as they always did. Any thread; no allocation.
*/
struct SpectrumBinSpan
{
    quint64 first = 0;
    quint64 last = 0;
    // The covered shares of the first and last bins (1 for a whole bin).
    float firstShare = 1;
    float lastShare = 1;

    // The bins of the band from `start` to `end` Hz of an FFT of
    // `fftLength` samples at the rate; none when it covers none.
    static std::optional<SpectrumBinSpan> between(float start, float end, double sampleRate,
                                                  quint64 fftLength) noexcept;
    // Bin k alone.
    static SpectrumBinSpan bin(quint64 k) noexcept { return {k, k, 1, 1}; }

    // The mean of the values over the span, each bin weighted by its share;
    // a span within one bin takes that bin's value.
    float weightedMean(const float *values) const noexcept;
    // The sum of the values over the span, each bin weighted by its share
    // (a span within one bin takes that bin's value): a band's power or
    // cross spectrum from its bins'. Inline for the render thread's
    // per-band loops.
    template <class Value>
    Value weightedSum(const Value *values) const noexcept
    {
        if (first == last)
            return values[first];
        Value sum = values[last] * Value(lastShare) + values[first] * Value(firstShare);
        for (quint64 i = first + 1; i < last; ++i)
            sum += values[i];
        return sum;
    }
};
