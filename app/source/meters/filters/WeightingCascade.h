#pragma once

#include <cmath>
#include <numbers>

/*
    The steps the A, B and C weighting filters share: one-pole high-pass
    stages at the curves' corner frequencies, a smoothed low-pass pair and
    the gains that put 1 kHz at 0 dB. The small constant added to every
    high-pass input keeps the states away from denormals (silence comes
    out as a tiny DC offset, not zero).
*/
namespace WeightingCascade {

constexpr float antiDenormal = 1.0f / 1048576.0f; // 2^-20

// The stage's w = 2 pi f / fs, single precision.
inline float cornerW(double frequency, double sampleRate) noexcept
{
    return float(2.0 * std::numbers::pi * (frequency / sampleRate));
}

// The high-pass coefficient of a corner: w (1 - 3 f / fs).
inline float highpassCoefficient(double frequency, double sampleRate) noexcept
{
    const double a = frequency / sampleRate;
    return float(double(cornerW(frequency, sampleRate)) * (1.0 - 3.0 * a));
}

inline float lowpassCoefficient(double sampleRate) noexcept
{
    return float(1.0531 * std::exp(-1.3003 * sampleRate / 100000.0) + 0.2527);
}

// 4 / (2 - w0)^2 of the 20.599 Hz corner.
inline float baseGain(double sampleRate) noexcept
{
    const float w = cornerW(20.599, sampleRate);
    return float(4.0 / (double(2.0f - w) * double(2.0f - w)));
}

// 2 / (2 - wk) of another corner.
inline float cornerGain(double frequency, double sampleRate) noexcept
{
    return float(2.0 / double(2.0f - cornerW(frequency, sampleRate)));
}

inline void highpass(float &v, float &state, float c) noexcept
{
    state = state + c * (v - state + antiDenormal);
    v = v - state;
}

inline void lowpassPair(float &v, float &p, float &q, float c) noexcept
{
    p = p + c * (v - p);
    const float next = q + c * (p - q);
    v = float(0.75 * double(next) + 0.25 * double(q));
    q = next;
}

} // namespace WeightingCascade
