#include "audio/ZEPKWeighting.h"

#include <cmath>

namespace ZEPKWeighting {

namespace {

// The shelf: 2 pi 1500 Hz, A = 10^(4/40) and 2 sqrt(A) / (2 Q) with Q = 1/sqrt 2.
constexpr double shelfRadiansPerSecond = 9424.77796076938;
constexpr double shelfA = 1.2589254117941673;
constexpr double shelfSlopeFactor = 1.5867737153067336;
// The RLB high-pass: 2 pi 38.13547 Hz, 2 Q, and the gain that makes its
// 48 kHz constants b = 1, -2, 1.
constexpr double highPassRadiansPerSecond = 239.6122302906951;
constexpr double highPassTwoQ = 1.000654074646642;
constexpr double highPassGain = 1.004994898714703;

Section shelfForSampleRate(double sampleRate) noexcept
{
    const double w0 = shelfRadiansPerSecond / sampleRate;
    const double s = std::sin(w0), c = std::cos(w0), k = shelfSlopeFactor * s, A = shelfA;
    const double a0 = (A + 1) - (A - 1) * c + k;
    return {A * ((A + 1) + (A - 1) * c + k) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
            A * ((A + 1) + (A - 1) * c - k) / a0, 2 * ((A - 1) - (A + 1) * c) / a0, ((A + 1) - (A - 1) * c - k) / a0};
}

Section highPassForSampleRate(double sampleRate) noexcept
{
    const double w0 = highPassRadiansPerSecond / sampleRate;
    const double c = std::cos(w0), alpha = std::sin(w0) / highPassTwoQ, a0 = 1 + alpha;
    const double outer = highPassGain * (1 + c) / 2 / a0;
    return {outer, -highPassGain * (1 + c) / a0, outer, -2 * c / a0, (1 - alpha) / a0};
}

} // namespace

Design designForSampleRate(double sampleRate) noexcept
{
    return {shelfForSampleRate(sampleRate), highPassForSampleRate(sampleRate)};
}

void filterSection(const Section &s, History &h, const float *in, float *out, quint64 frames) noexcept
{
    for (quint64 i = 0; i < frames; ++i) {
        const float x = in[i];
        const float y = float(s.b0 * double(x) + s.b1 * double(h.x1) + s.b2 * double(h.x2) - s.a1 * double(h.y1)
                              - s.a2 * double(h.y2));
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        out[i] = y;
    }
}

} // namespace ZEPKWeighting
