#include "meters/measure/SpectrumBandValue.h"

#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <algorithm>
#include <cmath>

SpectrumBandValue::SpectrumBandValue(const SpectrumTransform &transform, double sampleRate, bool pink) noexcept
    : magnitudes_(transform.magnitudes()),
      binCount_(transform.length() / 2),
      nyquist_(sampleRate / 2),
      binWidth_(float(sampleRate / double(transform.length()))),
      coherentGain_(transform.coherentGain()),
      energyGain_(transform.energyGain()),
      pink_(pink)
{
}

float SpectrumBandValue::binValue(quint64 k) const noexcept
{
    return k < binCount_ ? magnitudes_[k] / coherentGain_ : 0.0f;
}

float SpectrumBandValue::valueBetween(float s, float t) const noexcept
{
    const std::optional<SpectrumBinSpan> span = SpectrumBinSpan::between(s, t, nyquist_ * 2, binCount_ * 2);
    if (!span)
        return 0.0f;
    const quint64 a = span->first;
    const quint64 b = span->last;
    if (a == b)
        return magnitudes_[a] / coherentGain_;
    if (pink_ && t - s < binWidth_) {
        // Narrower than the transform resolves: the bin holding most of
        // the band (the one its centre lies in) is all there is to read.
        const float centre = s + (t - s) / 2;
        const auto k = quint64(std::clamp(std::trunc((centre + binWidth_ / 2) / binWidth_), float(a), float(b)));
        return magnitudes_[k] / coherentGain_;
    }
    if (pink_) {
        float energy =
            magnitudes_[b] * magnitudes_[b] * span->lastShare + magnitudes_[a] * magnitudes_[a] * span->firstShare;
        for (quint64 i = a + 1; i < b; ++i)
            energy += magnitudes_[i] * magnitudes_[i];
        return std::sqrt(energy) / energyGain_;
    }
    return std::max(0.0f, span->weightedMean(magnitudes_) / coherentGain_);
}
