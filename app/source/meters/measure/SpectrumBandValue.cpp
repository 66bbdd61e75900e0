/*
 * Bands are read as amplitudes in two steps: `readingBetween` turns edges into bins and shares,
 * and `value` applies them to the magnitudes. `valueBetween` does both at once, so a stored
 * reading and a direct call agree.
 */
#include "meters/measure/SpectrumBandValue.h"

#include "meters/measure/SpectrumBinSpan.h"
#include "meters/measure/SpectrumTransform.h"

#include <algorithm>
#include <cmath>

// Only the pointer to the magnitudes is kept, so the transform must outlive this object.
SpectrumBandValue::SpectrumBandValue(const SpectrumTransform &transform, double sampleRate, bool pink) noexcept
    : magnitudes_(transform.magnitudes()),
      binCount_(transform.length() / 2),
      nyquist_(sampleRate / 2),
      coherentScale_(1.0f / transform.coherentGain()),
      energyScale_(1.0f / transform.energyGain()),
      pink_(pink)
{
}

float SpectrumBandValue::binValue(quint64 k) const noexcept
{
    return k < binCount_ ? magnitudes_[k] * coherentScale_ : 0.0f;
}

SpectrumBandValue::Reading SpectrumBandValue::readingBetween(float s, float t, double sampleRate,
                                                             quint64 fftLength) noexcept
{
    const std::optional<SpectrumBinSpan> span = SpectrumBinSpan::between(s, t, sampleRate, fftLength);
    if (!span)
        return {};
    Reading reading{*span, 0, true, false};
    const float binWidth = float(sampleRate / double(fftLength));
    // With bins 10 Hz wide, a band from 12 to 17 Hz touches bins 1 and 2. Its centre 14.5 gives
    // trunc(1.95), so bin 1 is read.
    if (span->first != span->last && t - s < binWidth) {
        // Narrower than the transform resolves: the bin holding most of
        // the band (the one its centre lies in) is all there is to read.
        const float centre = s + (t - s) / 2;
        reading.narrow = true;
        reading.narrowBin =
            quint64(std::clamp(std::trunc((centre + binWidth / 2) / binWidth), float(span->first), float(span->last)));
    }
    return reading;
}

float SpectrumBandValue::valueBetween(float s, float t) const noexcept
{
    return value(readingBetween(s, t, nyquist_ * 2, fftLength()));
}
