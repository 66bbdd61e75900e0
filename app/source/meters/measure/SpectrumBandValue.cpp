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
    if (a == b) {
        const float v = magnitudes_[a] / coherentGain_;
        return pink_ ? v * std::sqrt((t - s) / binWidth_) : v;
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
