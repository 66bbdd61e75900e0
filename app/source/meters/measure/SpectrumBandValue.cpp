#include "meters/measure/SpectrumBandValue.h"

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
    if (!std::isfinite(s) || !std::isfinite(t) || !(t > s) || double(s) >= nyquist_ || !(binWidth_ > 0))
        return 0.0f;
    const float e = binWidth_;
    const float h = e / 2;
    const auto last = float(binCount_ - 1);
    // Bins outside 0 .. N/2 - 1 do not exist: clamp on both sides.
    const float first = std::clamp(std::trunc((s + h) / e), 0.0f, last);
    const float rawLast = std::trunc((t + h) / e);
    const bool lastLowered = rawLast > last;
    const float end = std::clamp(rawLast, 0.0f, last);
    const auto a = quint64(first);
    const auto b = quint64(end);
    if (a == b) {
        const float v = magnitudes_[a] / coherentGain_;
        return pink_ ? v * std::sqrt((t - s) / e) : v;
    }
    const float fa = std::clamp((first * e + h - s) / e, 0.0f, 1.0f);
    const float fb = lastLowered ? 1.0f : std::clamp((t - (end * e - h)) / e, 0.0f, 1.0f);
    if (pink_) {
        float energy = magnitudes_[b] * magnitudes_[b] * fb + magnitudes_[a] * magnitudes_[a] * fa;
        for (quint64 i = a + 1; i < b; ++i)
            energy += magnitudes_[i] * magnitudes_[i];
        return std::sqrt(energy) / energyGain_;
    }
    float sum = magnitudes_[b] * fb + magnitudes_[a] * fa;
    for (quint64 i = a + 1; i < b; ++i)
        sum += magnitudes_[i];
    const float weight = float(b - a - 1) + fa + fb;
    return weight > 0 ? std::max(0.0f, sum / weight / coherentGain_) : 0.0f;
}
