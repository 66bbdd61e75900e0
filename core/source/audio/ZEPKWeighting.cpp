/*
 * Turns a sample rate into the coefficients of a high shelf and a high-pass, by two designs, and
 * evaluates the response of such a pair. At rates without a table, standardDesign computes in
 * double and rounds only the finished coefficients, while shelfAndHighpassDesign keeps its
 * intermediate values in single precision. The feedback terms are already divided by a0, which is
 * why Stage has no field for it and stageResponse starts its denominator with 1.
 */
#include "audio/ZEPKWeighting.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace ZEPKWeighting {

namespace {

// The tabulated coefficients are exact at this rate only.
constexpr double tabulatedRate = 48000;

Coefficients tabulatedCoefficients() noexcept
{
    // In the order b0, b1, b2, a1, a2. The shelf's numerator and denominator both sum to 0.0418, a
    // gain of 1 at 0 Hz; the high-pass numerator sums to 0.
    return {{1.53512485958697f, -2.69169618940638f, 1.19839281085285f, -1.69065929318241f, 0.73248077421585f},
            {1.0f, -2.0f, 1.0f, -1.99004745483398f, 0.99007225036621f}};
}

// The analogue prototypes the tabulated stages were made from.
constexpr double shelfFrequency = 1681.974450955533;
constexpr double shelfGain = 3.999843853973347;
constexpr double shelfQ = 0.7071752369554196;
constexpr double shelfBandExponent = 0.4996667741545416;
constexpr double highpassFrequency = 38.13547087602444;
constexpr double highpassQ = 0.5003270373238773;

Stage prototypeShelf(double sampleRate) noexcept
{
    // The tangent corrects the frequency for the bilinear transform's warping. At 48000 Hz k is
    // 0.1105, a0 1.1685 and b0 1.5351, which agrees with the table.
    const double k = std::tan(std::numbers::pi * shelfFrequency / sampleRate);
    const double vh = std::pow(10.0, shelfGain / 20.0);
    const double vb = std::pow(vh, shelfBandExponent);
    const double a0 = 1.0 + k / shelfQ + k * k;
    return {float((vh + vb * k / shelfQ + k * k) / a0), float(2.0 * (k * k - vh) / a0),
            float((vh - vb * k / shelfQ + k * k) / a0), float(2.0 * (k * k - 1.0) / a0),
            float((1.0 - k / shelfQ + k * k) / a0)};
}

Stage prototypeHighpass(double sampleRate) noexcept
{
    const double k = std::tan(std::numbers::pi * highpassFrequency / sampleRate);
    const double a0 = 1.0 + k / highpassQ + k * k;
    // With the numerator not divided by a0 the passband gain is slightly above 1: at 48000 Hz it
    // is 4 / 3.9801, about 0.04 dB.
    return {1.0f, -2.0f, 1.0f, float(2.0 * (k * k - 1.0) / a0), float((1.0 - k / highpassQ + k * k) / a0)};
}

// The simpler design's constants: +4 dB (A = 10^(4/40)), slope S = 1, and
// a high-pass whose bandwidth constant is ln 2 / 2 x 2.8.
constexpr float releaseShelfFrequency = 1500;
constexpr float releaseShelfGain = 1.2589254f;
// For S = 1 the factor that multiplies sin w is sqrt(2A): sqrt(2.5178508) = 1.5867738.
constexpr float releaseShelfSlope = 1.5867738f;
constexpr float releaseHighpassFrequency = 33;
constexpr double releaseHighpassBandwidth = 0.9704060527839233;

Stage releaseShelf(double sampleRate) noexcept
{
    const float w = float(2 * std::numbers::pi * double(releaseShelfFrequency) / sampleRate);
    const float s = float(std::sin(double(w)));
    const float c = float(std::cos(double(w)));
    const float a = releaseShelfGain;
    const float k = releaseShelfSlope;
    const float a0 = k * s + (a + 1) - (a - 1) * c;
    return {a * ((a + 1) + (a - 1) * c + k * s) / a0, -2 * a * ((a - 1) + (a + 1) * c) / a0,
            a * ((a + 1) + (a - 1) * c - k * s) / a0, 2 * ((a - 1) - (a + 1) * c) / a0,
            ((a + 1) - (a - 1) * c - k * s) / a0};
}

Stage releaseHighpass(double sampleRate) noexcept
{
    const float w = float(2 * std::numbers::pi * double(releaseHighpassFrequency) / sampleRate);
    const float s = float(std::sin(double(w)));
    const float c = float(std::cos(double(w)));
    const float alpha = float(double(s) * std::sinh(releaseHighpassBandwidth * double(w) / double(s)));
    // Half of 1 + cos w brings the gain at half the sample rate to 1, unlike prototypeHighpass.
    const float b0 = 0.5f * (1 + c) / (1 + alpha);
    return {b0, -(1 + c) / (1 + alpha), b0, -2 * c / (1 + alpha), (1 - alpha) / (1 + alpha)};
}

std::complex<double> stageResponse(const Stage &stage, std::complex<double> z) noexcept
{
    const std::complex<double> z1 = 1.0 / z;
    const std::complex<double> z2 = z1 * z1;
    return (double(stage.b0) + double(stage.b1) * z1 + double(stage.b2) * z2)
           / (1.0 + double(stage.a1) * z1 + double(stage.a2) * z2);
}

} // namespace

Coefficients standardDesign(double sampleRate) noexcept
{
    // Only exactly 48000 takes the table; another rate, however close, is computed.
    if (sampleRate == tabulatedRate)
        return tabulatedCoefficients();
    return {prototypeShelf(sampleRate), prototypeHighpass(sampleRate)};
}

Coefficients shelfAndHighpassDesign(double sampleRate) noexcept
{
    return {releaseShelf(sampleRate), releaseHighpass(sampleRate)};
}

double responseInDecibels(const Coefficients &coefficients, double frequency, double sampleRate) noexcept
{
    const std::complex<double> z = std::polar(1.0, 2 * std::numbers::pi * frequency / sampleRate);
    // The stages run in series, so their responses multiply. At 0 Hz the high-pass of either
    // design gives 0 and the result is minus infinity.
    return 20 * std::log10(std::abs(stageResponse(coefficients.shelf, z) * stageResponse(coefficients.highpass, z)));
}

} // namespace ZEPKWeighting
