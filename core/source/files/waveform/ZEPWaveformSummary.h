#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cmath>

// The summaries the waveform classes make of a block of samples; 0 for an
// empty block.
namespace ZEPWaveformSummary {

inline float maximumMagnitude(const float *samples, quint64 count) noexcept
{
    float peak = 0.0f;
    for (quint64 i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

inline float meanMagnitude(const float *samples, quint64 count) noexcept
{
    double sum = 0.0;
    for (quint64 i = 0; i < count; ++i)
        sum += double(std::fabs(samples[i]));
    return count == 0 ? 0.0f : float(sum / double(count));
}

inline float rootMeanSquare(const float *samples, quint64 count) noexcept
{
    double sum = 0.0;
    for (quint64 i = 0; i < count; ++i)
        sum += double(samples[i]) * double(samples[i]);
    return count == 0 ? 0.0f : float(std::sqrt(sum / double(count)));
}

inline float maximum(const float *samples, quint64 count) noexcept
{
    return count == 0 ? 0.0f : *std::max_element(samples, samples + count);
}

inline float minimum(const float *samples, quint64 count) noexcept
{
    return count == 0 ? 0.0f : *std::min_element(samples, samples + count);
}

// A value clipped to -1...1 and scaled to an integer full scale, rounded
// half away from zero (a value that is no number stores 0).
inline long scaledToInteger(float value, float fullScale) noexcept
{
    if (std::isnan(value))
        return 0;
    return std::lround(std::clamp(value, -1.0f, 1.0f) * fullScale);
}

} // namespace ZEPWaveformSummary
