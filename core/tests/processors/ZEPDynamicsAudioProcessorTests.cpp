#include "support/SamplePlayer.h"
#include "support/SoxTestSupport.h"

#include "audio/ZEPAudioBufferList.h"
#include "processors/ZEPDynamicsAudioProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr quint64 dynamicsBlock = 512;

float dynamicsAmplitude(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

// sample player -> dynamics -> head, mono, in blocks of up to maxFrames
// (512 unless given).
struct DynamicsChain
{
    explicit DynamicsChain(quint64 maxFrames = dynamicsBlock)
        : chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPDynamicsAudioProcessor"}}}, 1, maxFrames)
    {
    }
    ZEPDynamicsAudioProcessor *dynamics() const { return chain.processorAs<ZEPDynamicsAudioProcessor>(0); }
    // Plays the samples in blocks of `frames` and answers what came out,
    // as long as the samples.
    std::vector<float> play(const std::vector<float> &samples, quint64 frames = dynamicsBlock)
    {
        SamplePlayer::of(chain)->channels = {samples};
        SamplePlayer::of(chain)->position = 0;
        std::vector<float> out;
        for (quint64 done = 0; done < samples.size(); done += frames) {
            const ZEPAudioBufferList &block = chain.renderBlock(frames);
            out.insert(out.end(), block.channel(0), block.channel(0) + frames);
        }
        out.resize(samples.size());
        return out;
    }
    TimeLineChain chain;
};

std::vector<float> dynamicsConstant(float decibels, double seconds)
{
    return std::vector<float>(size_t(seconds * 48000), dynamicsAmplitude(decibels));
}

} // namespace

TEST(ZEPDynamicsAudioProcessor, DefaultsPassTheAudioUntouched)
{
    DynamicsChain chain;
    ZEPDynamicsAudioProcessor *dynamics = chain.dynamics();
    ASSERT_TRUE(dynamics);
    EXPECT_FALSE(dynamics->shouldProcess());
    EXPECT_EQ(dynamics->latency(), 0u);
    EXPECT_EQ(dynamics->currentScalar(), 1.0f);
    std::vector<float> ramp(4096);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 4096.0f - 0.5f;
    EXPECT_EQ(chain.play(ramp), ramp);
}

// The table: compression above its threshold, expansion below its own;
// a slope of 1, or one that is not a positive number, leaves the curve
// straight (a slope of 0 would divide by zero).
TEST(ZEPDynamicsAudioProcessor, TransferTable)
{
    constexpr float log2OfPower = 0.3321928f;
    auto dynamics = ZEPAudioProcessor::make<ZEPDynamicsAudioProcessor>();
    dynamics->setCompressionEnabled(true);
    dynamics->setCompressionSlope(2);
    dynamics->setExpansionEnabled(true);
    dynamics->setExpansionSlope(2);
    const ZEPDynamicsAudioProcessor::Curve curve = dynamics->curve();
    EXPECT_TRUE(curve.shaping);
    const struct
    {
        int entry;
        float outDecibels;
    } rows[] = {{90, -9}, {76, -20}, {96, -6}, {84, -12}, {56, -44}, {60, -36}, {0, -36 - 2 * 60}};
    for (const auto &row : rows)
        EXPECT_FLOAT_EQ(curve.table[row.entry], row.outDecibels * log2OfPower) << row.entry;

    const float straightSlopes[] = {1.0f, 0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity()};
    for (float slope : straightSlopes) {
        dynamics->setCompressionSlope(slope);
        dynamics->setExpansionSlope(slope);
        EXPECT_FALSE(dynamics->curve().shaping) << slope;
    }
}

// Disabled, neither scalar applies; enabled without dynamics both do.
TEST(ZEPDynamicsAudioProcessor, Scalars)
{
    DynamicsChain chain;
    chain.dynamics()->setInputScalar(0.5f);
    chain.dynamics()->setOutputScalar(3.0f);
    const std::vector<float> input(dynamicsBlock, 0.25f);
    EXPECT_EQ(chain.play(input), std::vector<float>(dynamicsBlock, 0.375f));
    chain.dynamics()->setEnabled(false);
    EXPECT_EQ(chain.play(input), input);
}

// The settled output level for a constant input: the curve keeps its
// ratio above 0 dB (a hot float signal) and below its table.
TEST(ZEPDynamicsAudioProcessor, StaticCurveKeepsItsRatioBeyondTheTable)
{
    const struct
    {
        bool compression;
        float inDecibels, outDecibels;
    } rows[] = {
        {true, -20, -20},  {true, -6, -9},    {true, 6, -3},     {true, 12, 0},
        {false, -30, -30}, {false, -40, -44}, {false, -60, -84},
    };
    for (const auto &row : rows) {
        DynamicsChain chain;
        ZEPDynamicsAudioProcessor *dynamics = chain.dynamics();
        dynamics->setCompressionEnabled(row.compression);
        dynamics->setCompressionSlope(2);
        dynamics->setExpansionEnabled(!row.compression);
        dynamics->setExpansionSlope(2);
        dynamics->update();
        const std::vector<float> out = chain.play(dynamicsConstant(row.inDecibels, 2));
        EXPECT_EQ(dynamics->latency(), ZEPDynamicsAudioProcessor::moduleLatency);
        // Well before the end, where the look-ahead would hear the silence after.
        EXPECT_NEAR(20 * std::log10(out[out.size() - 4096]), row.outDecibels, 0.02) << row.inDecibels;
        EXPECT_NEAR(20 * std::log10(dynamics->currentScalar()), row.outDecibels - row.inDecibels, 0.2)
            << "the gain of the last frame, its look-ahead on the silence after";
    }
}

// However the stream is cut into blocks (shorter or longer than 256
// frames, dividing the signal or not, up to the largest block), the same
// samples come out 256 frames late. A sox-made tone whose level swings
// across the threshold keeps the gain moving; a quiet one stays below
// it, where the curve is straight and the output is the input of 256
// frames before.
TEST(ZEPDynamicsAudioProcessor, AnyBlockLengthGivesTheSameOutput)
{
    const auto tone = [](const char *volume) {
        return soxtest::soxGenerated(
            {"-r", "48000", "-t", "f32", "-", "synth", "1", "sine", "440", "tremolo", "7", "95", "vol", volume});
    };
    const std::vector<float> swinging = tone("0.5");
    const std::vector<float> quiet = tone("0.01");
    ASSERT_EQ(swinging.size(), 48000u);
    const quint64 latency = ZEPDynamicsAudioProcessor::moduleLatency;
    const auto play = [&](const std::vector<float> &input, quint64 blockFrames) {
        DynamicsChain chain(4096);
        ZEPDynamicsAudioProcessor *dynamics = chain.dynamics();
        dynamics->setCompressionEnabled(true);
        dynamics->setCompressionThreshold(-20);
        dynamics->setCompressionSlope(4);
        dynamics->setAttackTime(0.002);
        dynamics->setReleaseTime(0.02);
        dynamics->update();
        EXPECT_EQ(dynamics->latency(), latency);
        return chain.play(input, blockFrames);
    };
    for (const std::vector<float> *input : {&swinging, &quiet}) {
        const std::vector<float> byStep = play(*input, 256);
        for (quint64 blockFrames : {1u, 17u, 64u, 1000u, 4096u})
            EXPECT_EQ(play(*input, blockFrames), byStep) << blockFrames << "-frame blocks";
    }
    const std::vector<float> out = play(quiet, 17);
    double worst = 0;
    for (quint64 i = latency; i < quiet.size(); ++i)
        worst = std::max(worst, double(std::abs(out[i] - quiet[i - latency])));
    EXPECT_LT(worst, 1e-6);
    const auto power = [](const std::vector<float> &samples) {
        double sum = 0;
        for (float sample : samples)
            sum += double(sample) * double(sample);
        return sum;
    };
    EXPECT_LT(power(play(swinging, 17)), 0.5 * power(swinging)) << "the loud tone is compressed";
}

// A step of the input level moves the gain (in dB) 63 % of its way in the
// set attack time, and back in the set release time. The power's low-pass
// spreads the step over +-5 ms (and in log2 of power a rise shows early, a
// fall late), which moves the mark by up to 3.5 ms; a follower whose poles
// were the set times would take 2.15 times as long.
TEST(ZEPDynamicsAudioProcessor, StepReaches63PercentInTheSetTimes)
{
    const struct
    {
        double attack, release;
    } rows[] = {{0.02, 0.05}, {0.05, 0.2}, {0.2, 0.5}};
    constexpr float quiet = -60, loud = -10;
    constexpr double stepSeconds = 1.5;
    for (const auto &row : rows) {
        DynamicsChain chain;
        ZEPDynamicsAudioProcessor *dynamics = chain.dynamics();
        dynamics->setCompressionEnabled(true);
        dynamics->setCompressionThreshold(-40);
        dynamics->setCompressionSlope(4);
        dynamics->setAttackTime(row.attack);
        dynamics->setReleaseTime(row.release);
        dynamics->update();
        std::vector<float> input = dynamicsConstant(quiet, stepSeconds);
        const std::vector<float> louder = dynamicsConstant(loud, stepSeconds);
        input.insert(input.end(), louder.begin(), louder.end());
        input.insert(input.end(), input.begin(), input.begin() + qsizetype(stepSeconds * 48000));
        const std::vector<float> out = chain.play(input);
        // The gain of output sample j, on the input sample it delays.
        const auto gainAt = [&](size_t j) {
            return 20 * std::log10(out[j] / input[j - ZEPDynamicsAudioProcessor::moduleLatency]);
        };
        const float settled = -40 + 30.0f / 4 - loud;
        const auto secondsTo63Percent = [&](size_t step, float from, float to) {
            const float mark = from + 0.632f * (to - from);
            for (size_t j = step; j < out.size(); ++j)
                if ((to < from) ? gainAt(j) <= mark : gainAt(j) >= mark)
                    return double(j - step) / 48000;
            return -1.0;
        };
        const auto step = size_t(stepSeconds * 48000) + ZEPDynamicsAudioProcessor::moduleLatency;
        const double attack = secondsTo63Percent(step, 0, settled);
        const double release = secondsTo63Percent(2 * step - ZEPDynamicsAudioProcessor::moduleLatency, settled, 0);
        EXPECT_NEAR(attack, row.attack, 0.0035 + 0.02 * row.attack) << row.attack;
        EXPECT_NEAR(release, row.release, 0.0035 + 0.02 * row.release) << row.release;
    }
}

TEST(ZEPDynamicsAudioProcessor, SettingsRoundTrip)
{
    auto stored = ZEPAudioProcessor::make<ZEPDynamicsAudioProcessor>();
    stored->setEnabled(false);
    stored->setInputScalar(0.5f);
    stored->setOutputScalar(2.0f);
    stored->setCompressionEnabled(true);
    stored->setExpansionEnabled(true);
    stored->setCompressionThreshold(-6.0f);
    stored->setExpansionThreshold(-50.0f);
    stored->setCompressionSlope(3.0f);
    stored->setExpansionSlope(1.5f);
    stored->setAttackTime(0.02);
    stored->setReleaseTime(0.3);
    const QVariantMap settings = stored->settings();
    EXPECT_EQ(settings.value("class").toString(), QStringLiteral("ZEPDynamicsAudioProcessor"));
    auto read =
        std::dynamic_pointer_cast<ZEPDynamicsAudioProcessor>(ZEPAudioProcessor::processorWithSettings(settings));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isEnabled());
    EXPECT_EQ(read->inputScalar(), 0.5f);
    EXPECT_EQ(read->outputScalar(), 2.0f);
    EXPECT_TRUE(read->isCompressionEnabled());
    EXPECT_TRUE(read->isExpansionEnabled());
    EXPECT_EQ(read->compressionThreshold(), -6.0f);
    EXPECT_EQ(read->expansionThreshold(), -50.0f);
    EXPECT_EQ(read->compressionSlope(), 3.0f);
    EXPECT_EQ(read->expansionSlope(), 1.5f);
    EXPECT_EQ(read->attackTime(), 0.02);
    EXPECT_EQ(read->releaseTime(), 0.3);
}
