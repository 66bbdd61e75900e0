#include "support/AllocationCounter.h"
#include "support/SamplePlayer.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/ZEPDynamicsAudioProcessor.h"
#include "processors/ZEPLUMeterAudioProcessor.h"
#include "processors/ZEPPinkNoiseAudioGenerator.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Samples = std::vector<std::vector<float>>;

// sample player -> loudness meter -> offline head, in blocks of 480 frames
// (so every 100 ms step ends a block).
struct LoudnessChain
{
    explicit LoudnessChain(quint64 channels, const QString &type = ZEPLUMeterMeasurementTypeShortTerm)
        : chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPLUMeterAudioProcessor"}}}, channels, 480)
    {
        if (chain.stream)
            meter()->setMeasurementType(type);
    }
    ZEPLUMeterAudioProcessor *meter() const { return chain.processorAs<ZEPLUMeterAudioProcessor>(0); }
    // Plays the samples through and answers the level after the last block.
    float play(const Samples &samples)
    {
        SamplePlayer::of(chain)->channels = samples;
        SamplePlayer::of(chain)->position = 0;
        const quint64 frames = samples.empty() ? 0 : samples[0].size();
        for (quint64 done = 0; done < frames; done += 480)
            chain.renderBlock(480);
        return meter()->level();
    }
    TimeLineChain chain;
};

Samples tone(double seconds, double peakDecibels, quint64 channels = 2)
{
    return SamplePlayer::soxSine(seconds, 1000, peakDecibels, channels);
}

Samples tones(std::initializer_list<std::pair<double, double>> secondsAndDecibels)
{
    Samples all;
    for (const auto &[seconds, decibels] : secondsAndDecibels)
        SamplePlayer::append(all, tone(seconds, decibels));
    return all;
}

} // namespace

TEST(ZEPLUMeterAudioProcessor, MadeByClassNameWithItsTypeConstants)
{
    EXPECT_EQ(ZEPLUMeterMeasurementTypeMomentary, QStringLiteral("momentary"));
    EXPECT_EQ(ZEPLUMeterMeasurementTypeShortTerm, QStringLiteral("shortTerm"));
    EXPECT_EQ(ZEPLUMeterMeasurementTypeIntegrated, QStringLiteral("integrated"));
    auto meter = std::dynamic_pointer_cast<ZEPLUMeterAudioProcessor>(
        ZEPAudioProcessor::makeWithClassName("ZEPLUMeterAudioProcessor"));
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->measurementType(), ZEPLUMeterMeasurementTypeShortTerm);
    EXPECT_EQ(meter->level(), -96.0f);
}

// EBU Tech 3341's minimum-requirement cases (stereo 1 kHz tones whose
// peaks are at the given levels, made by sox): each reads -23 LUFS (0 LU),
// or -33 LUFS for the quieter tone, within 0.1 LU.
TEST(ZEPLUMeterAudioProcessor, Tech3341ToneCases)
{
    const Samples at23 = tone(20, -23), at33 = tone(20, -33);
    const Samples case3 = tones({{10, -36}, {60, -23}, {10, -36}});
    const Samples case4 = tones({{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}});
    const Samples case5 = tones({{20, -26}, {20.1, -20}, {20, -26}});
    const struct
    {
        const char *name;
        QString type;
        const Samples &signal;
        float expected;
    } cases[] = {
        {"case 1 momentary", ZEPLUMeterMeasurementTypeMomentary, at23, 0},
        {"case 1 short term", ZEPLUMeterMeasurementTypeShortTerm, at23, 0},
        {"case 1 integrated", ZEPLUMeterMeasurementTypeIntegrated, at23, 0},
        {"case 2 momentary", ZEPLUMeterMeasurementTypeMomentary, at33, -10},
        {"case 2 short term", ZEPLUMeterMeasurementTypeShortTerm, at33, -10},
        {"case 2 integrated", ZEPLUMeterMeasurementTypeIntegrated, at33, -10},
        // The relative gate drops the quiet parts.
        {"case 3", ZEPLUMeterMeasurementTypeIntegrated, case3, 0},
        // The absolute gate drops the -72 dB parts.
        {"case 4", ZEPLUMeterMeasurementTypeIntegrated, case4, 0},
        {"case 5", ZEPLUMeterMeasurementTypeIntegrated, case5, 0},
    };
    for (const auto &c : cases) {
        LoudnessChain chain(2, c.type);
        ASSERT_TRUE(chain.chain.stream);
        EXPECT_NEAR(chain.play(c.signal), c.expected, 0.1f) << c.name;
    }
}

// A 997 Hz sine whose RMS is -23 dBFS in L alone reads 0 LU in every mode
// once the window is full (integrated loudness counts complete blocks
// only); silence reads -73 momentary and short term, and leaves
// integrated loudness at -96 (no block passes the gate).
TEST(ZEPLUMeterAudioProcessor, OneChannelAtTheTargetAndSilence)
{
    const double peak = 20 * std::log10(std::sqrt(2.0) * std::pow(10.0, -23.0 / 20));
    const Samples left = SamplePlayer::soxSine(70, 997, peak, 1);
    const Samples silence{std::vector<float>(48000 * 5), std::vector<float>(48000 * 5)};
    for (const QString &type : {ZEPLUMeterMeasurementTypeMomentary, ZEPLUMeterMeasurementTypeShortTerm,
                                ZEPLUMeterMeasurementTypeIntegrated}) {
        LoudnessChain sine(2, type);
        EXPECT_NEAR(sine.play(left), 0.0f, 0.01f) << type.toStdString();
        LoudnessChain quiet(2, type);
        EXPECT_EQ(quiet.play(silence), type == ZEPLUMeterMeasurementTypeIntegrated ? -96.0f : -73.0f)
            << type.toStdString();
    }
}

// Roles from the channel count: L, R; C from three channels; Ls and Rs
// from five; later channels are not measured.
TEST(ZEPLUMeterAudioProcessor, ChannelRolesFollowTheChannelCount)
{
    constexpr qint64 none = ZEPLUMeterAudioProcessor::notFound;
    const struct
    {
        quint64 channels;
        qint64 roles[5];
    } cases[] = {
        {1, {0, 1, none, none, none}}, {2, {0, 1, none, none, none}}, {3, {0, 1, 2, none, none}},
        {4, {0, 1, 2, none, none}},    {5, {0, 1, 2, 3, 4}},          {6, {0, 1, 2, 3, 4}},
    };
    for (const auto &c : cases) {
        LoudnessChain chain(c.channels);
        ZEPLUMeterAudioProcessor *meter = chain.meter();
        ASSERT_TRUE(meter);
        const qint64 roles[5] = {meter->leftChannelIndex(), meter->rightChannelIndex(), meter->centerChannelIndex(),
                                 meter->leftSurroundChannelIndex(), meter->rightSurroundChannelIndex()};
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(roles[k], c.roles[k]) << c.channels << " channels, role " << k;
    }
    // A tone on the sixth channel alone is not measured.
    Samples sixth(6);
    sixth[5] = tone(4, -23, 1)[0];
    sixth[0].assign(sixth[5].size(), 0.0f);
    LoudnessChain chain(6);
    EXPECT_EQ(chain.play(sixth), -73.0f);
}

// A client maps the roles itself after initialisation: a sine at -23 dBFS
// RMS on the sixth channel, given one role with every other role absent,
// reads 0 LU as L, R or C and the surround weight (1.41) above it as Ls or
// Rs.
TEST(ZEPLUMeterAudioProcessor, RolesSetAfterInitialisationChooseTheChannels)
{
    using Setter = void (ZEPLUMeterAudioProcessor::*)(qint64) noexcept;
    const Setter setters[] = {
        &ZEPLUMeterAudioProcessor::setLeftChannelIndex, &ZEPLUMeterAudioProcessor::setRightChannelIndex,
        &ZEPLUMeterAudioProcessor::setCenterChannelIndex, &ZEPLUMeterAudioProcessor::setLeftSurroundChannelIndex,
        &ZEPLUMeterAudioProcessor::setRightSurroundChannelIndex};
    const float surround = float(10 * std::log10(1.41));
    const float expected[] = {0.0f, 0.0f, 0.0f, surround, surround};
    const double peak = 20 * std::log10(std::sqrt(2.0) * std::pow(10.0, -23.0 / 20));
    Samples sixth(6);
    sixth[5] = SamplePlayer::soxSine(1, 997, peak, 1)[0];
    for (quint64 c = 0; c < 5; ++c)
        sixth[c].assign(sixth[5].size(), 0.0f);
    for (int role = 0; role < 5; ++role) {
        LoudnessChain chain(6, ZEPLUMeterMeasurementTypeMomentary);
        ZEPLUMeterAudioProcessor *meter = chain.meter();
        ASSERT_TRUE(meter);
        for (const Setter set : setters)
            (meter->*set)(ZEPLUMeterAudioProcessor::notFound);
        (meter->*setters[role])(5);
        EXPECT_NEAR(chain.play(sixth), expected[role], 0.01f) << "role " << role;
    }
}

// Switching from short term to momentary after a second (the window's
// cursor then beyond 400 ms) takes effect at the next block with a cleared
// 400 ms window; the stored gated blocks stay until a reset.
TEST(ZEPLUMeterAudioProcessor, TypeChangesTakeEffectAtTheNextBlock)
{
    LoudnessChain chain(2, ZEPLUMeterMeasurementTypeIntegrated);
    chain.play(tone(10, -23));
    EXPECT_NEAR(chain.meter()->level(), 0.0f, 0.1f);
    chain.meter()->setMeasurementType(ZEPLUMeterMeasurementTypeShortTerm);
    chain.play(tone(1, -33));
    EXPECT_LT(chain.meter()->level(), -10.0f) << "3 s window, 2 s of it cleared";
    chain.meter()->setMeasurementType(ZEPLUMeterMeasurementTypeMomentary);
    EXPECT_NEAR(chain.play(tone(0.5, -33)), -10.0f, 0.1f);
    // Back to integrated: the -23 dB blocks are still there.
    chain.meter()->setMeasurementType(ZEPLUMeterMeasurementTypeIntegrated);
    EXPECT_GT(chain.play(tone(0.1, -33)), -3.0f);
    ASSERT_TRUE(chain.meter()->reset());
    EXPECT_EQ(chain.meter()->level(), -96.0f);
    EXPECT_NEAR(chain.play(tone(10, -33)), -10.0f, 0.1f) << "integrated starts over";
    // An unknown type measures nothing: the level stays.
    chain.meter()->setMeasurementType("loudest");
    EXPECT_NEAR(chain.play(tone(1, -23)), -10.0f, 0.1f);
}

// Against libebur128 on five channels of pink noise (our generator) in
// level steps, with its channel map set to ours (L, R, C, Ls, Rs): the
// momentary, short-term and integrated readings agree within 0.05 LU.
TEST(ZEPLUMeterAudioProcessor, AgreesWithLibebur128OnPinkNoiseSteps)
{
    constexpr quint64 channels = 5;
    constexpr quint64 block = 480;
    const float gains[] = {0.05f, 0.3f, 0.01f, 0.15f, 0.0005f, 0.2f};
    const QString types[] = {ZEPLUMeterMeasurementTypeMomentary, ZEPLUMeterMeasurementTypeShortTerm,
                             ZEPLUMeterMeasurementTypeIntegrated};
    for (const QString &type : types) {
        TimeLineChain chain(
            "ZEPPinkNoiseAudioGenerator",
            {QVariantMap{{"class", "ZEPDynamicsAudioProcessor"}}, QVariantMap{{"class", "ZEPLUMeterAudioProcessor"}}},
            channels, block);
        ASSERT_TRUE(chain.stream);
        auto *meter = chain.processorAs<ZEPLUMeterAudioProcessor>(1);
        meter->setMeasurementType(type);
        std::unique_ptr<ebur128_state, void (*)(ebur128_state *)> reference(
            ebur128_init(channels, 48000, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I),
            [](ebur128_state *state) { ebur128_destroy(&state); });
        const int map[channels] = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER, EBUR128_LEFT_SURROUND,
                                   EBUR128_RIGHT_SURROUND};
        for (unsigned c = 0; c < channels; ++c)
            ASSERT_EQ(ebur128_set_channel(reference.get(), c, map[c]), EBUR128_SUCCESS);
        // Both gate complete 400 ms blocks only, 100 ms apart from the start.
        std::vector<float> interleaved(channels * block);
        for (float gain : gains) {
            // The dynamics processor with no dynamics is a plain gain.
            chain.processorAs<ZEPDynamicsAudioProcessor>(0)->setInputScalar(gain);
            for (int i = 0; i < 100 * 8; ++i) { // 8 s
                const ZEPAudioBufferList &out = chain.renderBlock(block);
                for (quint64 j = 0; j < block; ++j)
                    for (quint64 c = 0; c < channels; ++c)
                        interleaved[j * channels + c] = out.valueAtFrame(j, c);
                ASSERT_EQ(ebur128_add_frames_float(reference.get(), interleaved.data(), block), EBUR128_SUCCESS);
            }
            double expected = 0;
            if (type == ZEPLUMeterMeasurementTypeMomentary)
                ASSERT_EQ(ebur128_loudness_momentary(reference.get(), &expected), EBUR128_SUCCESS);
            else if (type == ZEPLUMeterMeasurementTypeShortTerm)
                ASSERT_EQ(ebur128_loudness_shortterm(reference.get(), &expected), EBUR128_SUCCESS);
            else
                ASSERT_EQ(ebur128_loudness_global(reference.get(), &expected), EBUR128_SUCCESS);
            EXPECT_NEAR(meter->level(), expected + 23, 0.05) << type.toStdString() << " after gain " << gain;
        }
    }
}

// Integrated loudness covers the whole programme, however long: after
// 100 s of a loud tone and 310 s of a quiet one it reads what libebur128
// reads over all of it, not the quiet tone alone.
TEST(ZEPLUMeterAudioProcessor, IntegratedCoversTheWholeProgramme)
{
    // A full-scale 1 kHz sine in L reads -3.01 LUFS; the dynamics
    // processor, without dynamics, is the gain stage.
    constexpr quint64 block = 4800;
    TimeLineChain chain(
        "ZEPSineWaveAudioGenerator",
        {QVariantMap{{"class", "ZEPDynamicsAudioProcessor"}}, QVariantMap{{"class", "ZEPLUMeterAudioProcessor"}}}, 1,
        block);
    ASSERT_TRUE(chain.stream);
    auto *meter = chain.processorAs<ZEPLUMeterAudioProcessor>(1);
    meter->setMeasurementType(ZEPLUMeterMeasurementTypeIntegrated);
    std::unique_ptr<ebur128_state, void (*)(ebur128_state *)> reference(
        ebur128_init(1, 48000, EBUR128_MODE_I), [](ebur128_state *state) { ebur128_destroy(&state); });
    const auto play = [&](int steps) {
        for (int step = 0; step < steps; ++step) {
            const ZEPAudioBufferList &out = chain.renderBlock(block);
            ASSERT_EQ(ebur128_add_frames_float(reference.get(), out.channel(0), block), EBUR128_SUCCESS);
        }
    };
    auto *gain = chain.processorAs<ZEPDynamicsAudioProcessor>(0);
    gain->setInputScalar(0.1f); // -20 dB
    play(1000);
    EXPECT_NEAR(meter->level(), -3.01f - 20 + 23, 0.1f);
    gain->setInputScalar(std::pow(10.0f, -33.0f / 20));
    play(3100);
    double expected = 0;
    ASSERT_EQ(ebur128_loudness_global(reference.get(), &expected), EBUR128_SUCCESS);
    EXPECT_NEAR(meter->level(), expected + 23, 0.05);
    // The latest 300 s alone would read the quiet tone, over 7 LU lower.
    EXPECT_GT(meter->level(), -3.01f - 33 + 23 + 7);
}

// Rendering allocates nothing in any type, with a type change taken over
// at a block and blocks that end between 100 ms steps.
TEST(ZEPLUMeterAudioProcessor, RenderAllocatesNothing)
{
    if (!AllocationCounter::available())
        GTEST_SKIP() << "allocations are not counted in this build";
    TimeLineChain chain("ZEPSineWaveAudioGenerator", {QVariantMap{{"class", "ZEPLUMeterAudioProcessor"}}}, 5, 512);
    ASSERT_TRUE(chain.stream);
    auto *meter = chain.processorAs<ZEPLUMeterAudioProcessor>(0);
    chain.renderBlock(512);
    for (const QString &type : {ZEPLUMeterMeasurementTypeMomentary, ZEPLUMeterMeasurementTypeShortTerm,
                                ZEPLUMeterMeasurementTypeIntegrated}) {
        meter->setMeasurementType(type);
        AllocationCounter counter;
        for (int i = 0; i < 400; ++i)
            chain.renderBlock(i % 3 ? 512 : 97);
        EXPECT_EQ(counter.count(), 0u) << type.toStdString();
    }
    EXPECT_GT(meter->level(), -73.0f);
}

// At a rate too low for a frame in 100 ms (2 Hz) the meter measures
// nothing and the render returns.
TEST(ZEPLUMeterAudioProcessor, RateTooLowForAStep)
{
    auto meter = ZEPAudioProcessor::make<ZEPLUMeterAudioProcessor>();
    ZEPAudioConnection output;
    output.setSampleRate(2);
    output.setNumberOfChannels(1);
    output.setMaxFrames(16);
    meter->outputBus()->setConnection(&output);
    ASSERT_TRUE(meter->initializeForRender());
    meter->setMeasurementType(ZEPLUMeterMeasurementTypeMomentary);
    const auto buffer = ZEPAudioBufferList::create(1, 16);
    ZEPAudioStreamRenderInfo info;
    meter->render(*buffer, *meter->outputBus(), info);
    EXPECT_EQ(meter->level(), -96.0f);
    meter->outputBus()->setConnection(nullptr);
}
