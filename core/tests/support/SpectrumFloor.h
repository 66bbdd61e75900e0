#pragma once

#include "audio/ZEPRealFFT.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

/*
    What a spectrum of the last 2^16 samples shows around a tone, in dBFS
    (a full-scale sine reads 0): the tone's level (the power of the bins
    within `apart` Hz of it, wherever it falls between bins), and the highest bin
    further than `apart` Hz from it, where a clean path leaves only the
    window's far side lobes (a 4-term Blackman-Harris window, about
    -92 dB) and a break in the signal (a frame dropped or repeated, a
    stretch of silence) spreads its energy.

        const SpectrumAroundTone spectrum = spectrumAroundTone(samples, 48000.0, 1000.0, 20.0);
        EXPECT_LT(spectrum.floorDecibels, -100.0);
*/
struct SpectrumAroundTone
{
    double toneDecibels = -400.0;
    double floorDecibels = -400.0;
    double floorHertz = 0.0; // where the floor's highest bin is
};

inline SpectrumAroundTone spectrumAroundTone(const std::vector<float> &samples, double rate, double tone, double apart)
{
    constexpr unsigned log2Length = 16;
    const auto fft = ZEPRealFFT::create(log2Length);
    const quint64 length = fft->length();
    SpectrumAroundTone spectrum;
    if (samples.size() < length)
        return spectrum;
    const float *last = samples.data() + (samples.size() - length);
    double windowSum = 0.0, windowPower = 0.0;
    for (quint64 n = 0; n < length; ++n) {
        const double x = 2.0 * std::numbers::pi * double(n) / double(length);
        const double window = 0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += window;
        windowPower += window * window;
        fft->input()[n] = float(window * double(last[n]));
    }
    std::vector<float> bins(length / 2);
    fft->forward(bins.data());
    const double binHertz = rate / double(length);
    double tonePower = 0.0;
    for (quint64 k = 1; k < length / 2; ++k) {
        const double away = std::abs(double(k) * binHertz - tone);
        if (away <= apart) {
            tonePower += double(bins[k]) * double(bins[k]);
            continue;
        }
        const double decibels = 20.0 * std::log10(std::max(double(bins[k]) / windowSum, 1e-20));
        if (decibels > spectrum.floorDecibels) {
            spectrum.floorDecibels = decibels;
            spectrum.floorHertz = double(k) * binHertz;
        }
    }
    // A sine of amplitude a leaves a^2 N (sum of the window's squares) in
    // the bins around it.
    spectrum.toneDecibels = 10.0 * std::log10(std::max(tonePower / (double(length) * windowPower), 1e-40));
    return spectrum;
}
