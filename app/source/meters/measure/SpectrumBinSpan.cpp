/*
 * Band edges become a clamped range of bins plus the covered shares of the two outer ones, which
 * then weight sums and means over the bins.
 */
#include "meters/measure/SpectrumBinSpan.h"

#include <algorithm>
#include <cmath>

std::optional<SpectrumBinSpan> SpectrumBinSpan::between(float s, float t, double sampleRate, quint64 fftLength) noexcept
{
    const quint64 binCount = fftLength / 2;
    const float e = fftLength > 0 ? float(sampleRate / double(fftLength)) : 0.0f;
    // The negated comparisons also turn away values that are not a number.
    if (binCount == 0 || !std::isfinite(s) || !std::isfinite(t) || !(t > s) || double(s) >= sampleRate / 2 || !(e > 0))
        return std::nullopt;
    const float h = e / 2;
    const auto lastBin = float(binCount - 1);
    // Bins outside 0 .. N/2 - 1 do not exist: clamp on both sides.
    const float first = std::clamp(std::trunc((s + h) / e), 0.0f, lastBin);
    const float rawLast = std::trunc((t + h) / e);
    // With 10 Hz bins 0 to 3, a band from 12 to 38 Hz reaches for bin 4, so bin 3 becomes the last
    // and counts whole.
    const bool lastLowered = rawLast > lastBin;
    const float last = std::clamp(rawLast, 0.0f, lastBin);
    SpectrumBinSpan span{quint64(first), quint64(last), 1, 1};
    if (span.first == span.last)
        return span;
    // From 12 Hz, bin 1 (5 to 15 Hz) is covered by 0.3.
    span.firstShare = std::clamp((first * e + h - s) / e, 0.0f, 1.0f);
    span.lastShare = lastLowered ? 1.0f : std::clamp((t - (last * e - h)) / e, 0.0f, 1.0f);
    return span;
}

float SpectrumBinSpan::weightedMean(const float *values) const noexcept
{
    if (first == last)
        return values[first];
    const float sum = weightedSum(values);
    const float weight = float(last - first - 1) + firstShare + lastShare;
    // Two neighbouring bins with shares of 0 would otherwise divide by zero.
    return weight > 0 ? sum / weight : 0.0f;
}
