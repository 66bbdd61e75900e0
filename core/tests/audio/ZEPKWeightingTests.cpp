#include "audio/ZEPKWeighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

// The gain in dB of a section at `hertz`.
double kWeightingDecibels(const ZEPKWeighting::Section &s, double hertz, double sampleRate)
{
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hertz / sampleRate), z2 = z1 * z1;
    return 20 * std::log10(std::abs((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2)));
}

} // namespace

// At 48 kHz the design's response is the loudness standard's (its
// published 48 kHz constants) within 0.01 dB from 20 Hz to 20 kHz.
TEST(ZEPKWeighting, ResponseAt48kHzIsTheStandards)
{
    const ZEPKWeighting::Design design = ZEPKWeighting::designForSampleRate(48000);
    const ZEPKWeighting::Section standardShelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                                               0.73248077421585};
    const ZEPKWeighting::Section standardHighPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    for (double hertz = 20; hertz <= 20000; hertz *= 1.1) {
        EXPECT_NEAR(kWeightingDecibels(design.shelf, hertz, 48000), kWeightingDecibels(standardShelf, hertz, 48000),
                    0.01)
            << hertz;
        EXPECT_NEAR(kWeightingDecibels(design.highPass, hertz, 48000),
                    kWeightingDecibels(standardHighPass, hertz, 48000), 0.01)
            << hertz;
    }
}

// The weighting's gain at 1 kHz is what makes a 1 kHz tone at -23 dBFS
// RMS read -23 LUFS: +0.691 dB; the high-pass removes DC.
TEST(ZEPKWeighting, GainAt1kHzAndAtDC)
{
    const struct
    {
        double rate, hertz, expectedDecibels, tolerance;
    } rows[] = {{48000, 1000, 0.691, 0.01},
                {44100, 1000, 0.691, 0.01},
                // the design is made for the rate; at 96 kHz its shelf sits a little higher
                {96000, 1000, 0.691, 0.02}};
    for (const auto &row : rows) {
        const ZEPKWeighting::Design design = ZEPKWeighting::designForSampleRate(row.rate);
        ZEPKWeighting::History shelf, highPass;
        const int frames = int(row.rate); // one second; the last half measured
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[size_t(i)] = float(std::sin(2 * M_PI * row.hertz * i / row.rate));
        ZEPKWeighting::filterSection(design.shelf, shelf, samples.data(), samples.data(), quint64(frames));
        ZEPKWeighting::filterSection(design.highPass, highPass, samples.data(), samples.data(), quint64(frames));
        double power = 0;
        for (int i = frames / 2; i < frames; ++i)
            power += double(samples[size_t(i)]) * double(samples[size_t(i)]);
        const int measured = frames - frames / 2;
        const double decibels = 10 * std::log10(power / double(measured) / 0.5);
        EXPECT_NEAR(decibels, row.expectedDecibels, row.tolerance) << row.rate;
    }
    const ZEPKWeighting::Design design = ZEPKWeighting::designForSampleRate(48000);
    ZEPKWeighting::History shelf, highPass;
    std::vector<float> dc(48000, 0.5f);
    ZEPKWeighting::filterSection(design.shelf, shelf, dc.data(), dc.data(), dc.size());
    ZEPKWeighting::filterSection(design.highPass, highPass, dc.data(), dc.data(), dc.size());
    EXPECT_LT(std::abs(dc.back()), 1e-4f);
}
