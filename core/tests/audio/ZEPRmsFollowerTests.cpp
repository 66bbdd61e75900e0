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

// The application's factory rules that follow a level (the VU's above):
// fast rises that fall slowly, reading the crests of whatever ripples.
struct Rule
{
    const char *name;
    ZEPRmsFollower follower;
};
const Rule fastRules[] = {
    {"digital", {0.333, 0.0017, 0.1, 0.85}},
    {"BBCEBU", {0.01, 0.01, 0.063095734, 2.8}},
    {"DIN", {0.025118864, 0.005, 0.1, 1.5}},
};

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

// A steady tone from 50 Hz up reads its RMS within 0.1 dB (40 Hz within
// 0.2 dB) with every rule, and holds its reading to a hundredth of a dB,
// however the blocks cut its periods (block reading by block reading:
// what a display sees). A fast rise reads the crests of what the mean
// square ripples, so that ripple decides the reading of low tones.
TEST(ZEPRmsFollower, ASteadyToneReadsItsRmsWithEveryRuleWhateverTheBlocks)
{
    const double rms = 20 * std::log10(0.5 / std::numbers::sqrt2);
    std::vector<Rule> rules(std::begin(fastRules), std::end(fastRules));
    rules.push_back({"VU", vu});
    for (double frequency : {40.0, 50.0, 61.0, 100.0, 440.0, 997.0, 1000.0, 20000.0}) {
        const std::vector<float> tone = sine(frequency, 2.0);
        const double bound = frequency < 50 ? 0.2 : 0.1;
        for (const Rule &rule : rules) {
            for (size_t frames : {64u, 441u, 512u, 4096u}) {
                ZEPRmsFollower::State state;
                const std::vector<double> read = readings(rule.follower, state, tone, frames);
                // The second second: settled.
                const auto settled = read.begin() + std::ptrdiff_t(read.size() / 2);
                const auto [low, high] = std::minmax_element(settled, read.end());
                EXPECT_LE(*high - *low, 0.01) << rule.name << " on " << frequency << " Hz in blocks of " << frames;
                EXPECT_NEAR(*high, rms, bound) << rule.name << " on " << frequency << " Hz in blocks of " << frames;
                EXPECT_NEAR(*low, rms, bound) << rule.name << " on " << frequency << " Hz in blocks of " << frames;
            }
        }
    }
}

// A fast rule's reading of a new tone rises as fast as the mean square
// settles, whatever its own shorter rise: within 1 dB of the tone after
// 25 ms and 0.1 dB after 41 ms (in blocks of a millisecond).
TEST(ZEPRmsFollower, AFastRuleRisesAsFastAsTheMeanSquareSettles)
{
    const double rms = 20 * std::log10(0.5 / std::numbers::sqrt2);
    const std::vector<float> tone = sine(1000, 0.05);
    for (const Rule &rule : fastRules) {
        ZEPRmsFollower::State state;
        const std::vector<double> read = readings(rule.follower, state, tone, 48);
        EXPECT_LT(read[22], rms - 1) << rule.name << " after 23 ms";
        EXPECT_GT(read[24], rms - 1) << rule.name << " after 25 ms";
        EXPECT_LT(read[37], rms - 0.1) << rule.name << " after 38 ms";
        EXPECT_GT(read[40], rms - 0.1) << rule.name << " after 41 ms";
    }
}

// A sample that is not a number leaves the reading at the ceiling, also
// while a hold stands a falling reading still; it stands there for the
// hold, then falls as from an overload: it does not stick.
TEST(ZEPRmsFollower, ANonNumberReadsTheCeilingAndFallsBack)
{
    const std::vector<float> tone = sine(1000, 1.0);
    const std::vector<float> silence(480, 0.0f);
    std::vector<float> spoilt = sine(1000, 0.01, 0.01);
    spoilt[100] = NAN;
    for (double hold : {0.0, 0.5}) {
        ZEPRmsFollower::State state;
        double peakTime = 0;
        (void)vu.valueAfterBlock(state, tone.data(), tone.size(), 1.0, {1.0, hold, peakTime});
        // A quieter block: the reading falls, or is held.
        (void)vu.valueAfterBlock(state, silence.data(), silence.size(), 0.01, {1.01, hold, peakTime});
        EXPECT_EQ(vu.valueAfterBlock(state, spoilt.data(), spoilt.size(), 0.01, {1.02, hold, peakTime}), 1.0)
            << "hold " << hold;
        double after = 1.0;
        for (int block = 1; block <= 100; ++block) {
            after =
                vu.valueAfterBlock(state, silence.data(), silence.size(), 0.01, {1.02 + 0.01 * block, hold, peakTime});
            if (hold > 0 && block == 40) {
                EXPECT_EQ(after, 1.0) << "held at the ceiling";
            }
        }
        EXPECT_LT(20 * std::log10(after), -40) << "hold " << hold;
    }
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
