/*
 * Supplies fixed band tables, computes fractional-octave centres and writes analysis windows.
 * fillWindowFunction chooses a file-local filler by name: the cosine-series windows share one
 * routine and differ only in their coefficients, the others have their own formulas. The fillers
 * check nothing themselves and rely on that entry point to refuse a null buffer.
 */
#include "meters/model/MeterFunctions.h"

#include "foundation/archives/ZEPPropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

const QList<double> &twoThirdOctaveBandFrequencies()
{
    static const QList<double> bands{25, 40, 63, 100, 160, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000};
    return bands;
}

const QList<double> &thirdOctaveBandFrequencies()
{
    static const QList<double> bands{20,   25,   31.5, 40,   50,   63,    80,    100,   125,  160,  200,
                                     250,  315,  400,  500,  630,  800,   1000,  1250,  1600, 2000, 2500,
                                     3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
    return bands;
}

const QList<double> &criticalBandFrequencies()
{
    static const QList<double> bands{50,   150,  250,  350,  450,  570,  700,  840,  1000, 1170,  1370,  1600, 1850,
                                     2150, 2500, 2900, 3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500, 18000};
    return bands;
}

float octaveBandCentre(quint64 band, unsigned bandsPerOctave) noexcept
{
    // Zero bands per octave counts as one, which keeps the division below finite.
    const double c = double(std::max(bandsPerOctave, 1u));
    // The exponent counts steps of 1/96 octave: with 12 bands, band 0 gives 1 * 48 / 12 = 4 steps,
    // or 1/24 octave, half a band above the anchor. The cast to float selects the single-precision
    // pow; without it the result could differ in its last digits.
    return float(double(std::pow(octaveBandRatio, float(double(2 * band + 1) * 48.0 / c))) * octaveBandAnchor);
}

double pointSizeForSizeName(const QString &sizeName) noexcept
{
    if (sizeName == QLatin1String("small"))
        return 13;
    if (sizeName == QLatin1String("medium"))
        return 17;
    if (sizeName == QLatin1String("large"))
        return 23;
    return 0;
}

namespace {

constexpr double pi = std::numbers::pi;

// a0 - a1 cos(x) + a2 cos(2x) - a3 cos(3x) + a4 cos(4x), x = 2 pi i / N.
struct CosineSum
{
    double a0, a1, a2, a3, a4;
};

// Dividing by n rather than n - 1 makes the window periodic: "hanning" with n = 4 gives 0, 0.5, 1,
// 0.5, and the next 0 would start the following period.
void fillCosineSum(float *window, const CosineSum &c, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        const double x = 2.0 * pi * double(i) / double(n);
        window[i] =
            float(c.a0 - c.a1 * std::cos(x) + c.a2 * std::cos(2 * x) - c.a3 * std::cos(3 * x) + c.a4 * std::cos(4 * x));
    }
}

void fillGaussian(float *window, std::size_t n) noexcept
{
    // NOLINTNEXTLINE(bugprone-integer-division): the centre sits on a whole sample on purpose
    const float h = float(n / 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Maps the first sample to -2.5 and the centre to 0, so the edge falls to about 0.044. A
        // single point has h = 0, where the division would give NaN.
        const float x = h == 0 ? 0.0f : (float(i) - h) / h * 2.5f;
        window[i] = std::pow(2.7182817f, -0.5f * x * x);
    }
}

// Unlike the cosine sums this spans n - 1 steps, so both ends reach zero: n = 5 gives 0, 0.5, 1,
// 0.5, 0.
void fillBartlett(float *window, std::size_t n) noexcept
{
    const float m = float(double(n) - 1.0) / 2.0f;
    for (std::size_t i = 0; i < n; ++i)
        window[i] = n == 1 ? 1.0f : float(2.0 / (double(n) - 1.0) * double(m - std::fabs(float(i) - m)));
}

void fillTriangular(float *window, std::size_t n) noexcept
{
    // Signed arithmetic is needed because i - centre is negative before the peak. For n = 8 half
    // is 4 and centre 3, giving 0.25 at the first sample, 1 at sample 3 and 0 at the last.
    const qint64 half = qint64(n / 2);
    const qint64 centre = (qint64(n) - 1) / 2;
    for (std::size_t i = 0; i < n; ++i)
        window[i] = float(2.0 / double(n) * double(half - std::llabs(qint64(i) - centre)));
}

// For n = 8 the first sample is 0.62 - 0.24 - 0.38 = 0 and sample 4 is 0.62 + 0.38 = 1.
void fillBartlettHanning(float *window, std::size_t n) noexcept
{
    for (std::size_t i = 0; i < n; ++i) {
        const float fraction = float(i) / float(n);
        window[i] =
            float(0.62 - 0.48 * double(std::fabs(fraction - 0.5f)) - 0.38 * std::cos(2.0 * pi * double(i) / double(n)));
    }
}

void fillBohman(float *window, std::size_t n) noexcept
{
    // NOLINTNEXTLINE(bugprone-integer-division): the centre sits on a whole sample on purpose
    const float h = float(n / 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Distance from the centre, from 0 to 1; the window is 1 at the centre and falls to 0 at
        // distance 1.
        const float x = h == 0 ? 0.0f : std::fabs(float(i) - h) / h;
        window[i] = float((1.0 - double(x)) * std::cos(pi * double(x)) + std::sin(pi * double(x)) / pi);
    }
}

} // namespace

// The peak is not 1 for every type: the "flatTop" coefficients add up to 4.6402 at the middle of
// an even-length window, so callers comparing levels between windows must allow for the gain.
void fillWindowFunction(float *window, const QString &type, std::size_t n) noexcept
{
    if (!window || n == 0)
        return;
    const auto is = [&type](const char *name) { return type == QLatin1String(name); };
    if (is("hanning"))
        fillCosineSum(window, {0.5, 0.5, 0, 0, 0}, n);
    else if (is("hamming"))
        fillCosineSum(window, {0.53836, 0.46164, 0, 0, 0}, n);
    else if (is("gaussian"))
        fillGaussian(window, n);
    else if (is("bartlett"))
        fillBartlett(window, n);
    else if (is("triangular"))
        fillTriangular(window, n);
    else if (is("bartlettHanning"))
        fillBartlettHanning(window, n);
    else if (is("blackman"))
        fillCosineSum(window, {0.42, 0.5, 0.08, 0, 0}, n);
    else if (is("nuttall"))
        fillCosineSum(window, {0.355768, 0.487396, 0.144232, 0.012604, 0}, n);
    else if (is("blackmanHarris"))
        fillCosineSum(window, {0.35875, 0.48829, 0.14128, 0.01168, 0}, n);
    else if (is("blackmanNuttall"))
        fillCosineSum(window, {0.3635819, 0.4891775, 0.1365995, 0.0106411, 0}, n);
    else if (is("flatTop"))
        fillCosineSum(window, {1, 1.93, 1.29, 0.388, 0.0322}, n);
    else if (is("bohman"))
        fillBohman(window, n);
    else
        std::fill(window, window + n, 1.0f);
}
