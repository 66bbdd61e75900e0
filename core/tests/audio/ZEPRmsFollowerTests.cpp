#include "audio/ZEPRmsFollower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double rate = 48000;

// The VU rule: 1 % of a step left after 300 ms, rising and falling.
const ZEPRmsFollower vu(0.01, 0.3, 0.01, 0.3);

std::vector<float> sine(double frequency, double seconds, double amplitude = 0.5)
{
    std::vector<float> samples(size_t(seconds * rate));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return samples;
}

// Feeds the samples in blocks of `frames`, with no hold; the reading after
// each block, in dB.
std::vector<double> readings(const ZEPRmsFollower &follower, ZEPRmsFollower::State &state,
                             const std::vector<float> &samples, size_t frames)
{
    std::vector<double> decibels;
    double peakTime = 0;
    for (size_t done = 0; done + frames <= samples.size(); done += frames) {
        const double value = follower.valueAfterBlock(state, samples.data() + done, frames, double(frames) / rate,
                                                      {double(done + frames) / rate, 0.0, peakTime});
        decibels.push_back(20 * std::log10(value));
    }
    return decibels;
}

} // namespace

// A steady tone from 50 Hz up reads its RMS and holds it to a hundredth
// of a dB, however the blocks cut its periods (block reading by block
// reading: what a display sees). The root of the short mean square
// ripples on low tones and reads them a little low: 0.03 dB at 50 Hz.
TEST(ZEPRmsFollower, ASteadyToneHoldsItsReadingWhateverTheBlocks)
{
    const double rms = 20 * std::log10(0.5 / std::numbers::sqrt2);
    for (double frequency : {50.0, 61.0, 100.0, 440.0, 997.0, 1000.0}) {
        const std::vector<float> tone = sine(frequency, 2.0);
        for (size_t frames : {64u, 441u, 512u, 4096u}) {
            ZEPRmsFollower::State state;
            const std::vector<double> read = readings(vu, state, tone, frames);
            // The second second: settled.
            const auto settled = read.begin() + std::ptrdiff_t(read.size() / 2);
            const auto [low, high] = std::minmax_element(settled, read.end());
            EXPECT_LE(*high - *low, 0.01) << frequency << " Hz in blocks of " << frames;
            EXPECT_NEAR(*high, rms, 0.04) << frequency << " Hz in blocks of " << frames;
        }
    }
}

// A sample that is not a number leaves the reading at the ceiling, from
// which it falls as from an overload; it does not stick.
TEST(ZEPRmsFollower, ANonNumberReadsTheCeilingAndFallsBack)
{
    ZEPRmsFollower::State state;
    std::vector<float> block = sine(1000, 0.01);
    block[100] = NAN;
    double peakTime = 0;
    EXPECT_EQ(vu.valueAfterBlock(state, block.data(), block.size(), 0.01, {0.01, 0.0, peakTime}), 1.0);
    const std::vector<float> silence(size_t(rate), 0.0f);
    EXPECT_LT(readings(vu, state, silence, 480).back(), -40);
}

// A falling reading stands until the hold has passed since its last rise,
// then falls; a reading held for no time falls at once.
TEST(ZEPRmsFollower, AFallingReadingStandsForTheHold)
{
    const std::vector<float> tone = sine(1000, 1.0);
    const std::vector<float> silence(480, 0.0f);
    for (double hold : {0.0, 0.5}) {
        ZEPRmsFollower::State state;
        double peakTime = 0;
        const double shown = vu.valueAfterBlock(state, tone.data(), tone.size(), 1.0, {1.0, hold, peakTime});
        EXPECT_GT(peakTime, 0.99) << "the tone rose to the end";
        // Silence in blocks of 10 ms: the reading after 0.45 s and 0.6 s.
        double at450 = 0;
        double at600 = 0;
        for (int block = 1; block <= 60; ++block) {
            const double value =
                vu.valueAfterBlock(state, silence.data(), silence.size(), 0.01, {1.0 + 0.01 * block, hold, peakTime});
            (block == 45 ? at450 : at600) = value;
        }
        if (hold > 0) {
            EXPECT_GE(at450, shown) << "held";
            EXPECT_LT(at600, 0.5 * shown) << "falls once the hold passed";
        } else {
            EXPECT_LT(at450, 0.01 * shown) << "not held";
        }
    }
}
