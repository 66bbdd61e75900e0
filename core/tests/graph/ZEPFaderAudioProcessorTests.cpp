#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPFaderAudioProcessor.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

std::shared_ptr<ZEPAudioAutomation> automation(const char *key, double location, double length, float minimum,
                                               float maximum)
{
    auto made = ZEPAudioAutomation::automation();
    made->setParameterKey(QString::fromLatin1(key));
    made->setLocation(location);
    made->setLength(length);
    made->setMinimum(minimum);
    made->setMaximum(maximum);
    return made;
}

// Constant 1.0 -> fader -> head, one channel at 48 kHz, real time.
struct FaderChain : TimeLineChain
{
    FaderChain() : TimeLineChain("ConstantGenerator", {QVariantMap{{"class", "ZEPFaderAudioProcessor"}}}, 1, 512, true)
    {
    }
    ZEPFaderAudioProcessor &fader() const { return *processorAs<ZEPFaderAudioProcessor>(0); }
};

float expectedRamp(float start, float end, quint64 i, quint64 n)
{
    return start + float(i) * (end - start) / float(n);
}

} // namespace

TEST(ZEPFaderAudioProcessor, ParameterDescriptionsAndSettings)
{
    auto fader = ZEPAudioProcessor::make<ZEPFaderAudioProcessor>();
    struct Row
    {
        const char *key, *name;
        double minimum;
        const char *units;
    } rows[] = {{"scalar", "Scalar", 0.0, nullptr}, {"gain", "Gain", -double(FLT_MAX), "dB"}};
    ASSERT_EQ(fader->parameterKeys().size(), 2);
    for (const Row &row : rows) {
        const QVariantMap d = fader->descriptionOfParameterWithKey(row.key);
        EXPECT_EQ(d.value("name").toString(), row.name);
        EXPECT_EQ(d.value("minimum").toDouble(), row.minimum) << row.key;
        EXPECT_EQ(d.value("maximum").toDouble(), double(FLT_MAX)) << row.key;
        EXPECT_EQ(d.contains("units"), row.units != nullptr) << row.key;
        if (row.units) {
            EXPECT_EQ(d.value("units").toString(), row.units);
        }
        EXPECT_TRUE(d.value("isGettable").toBool());
        EXPECT_TRUE(d.value("isSettable").toBool());
    }
    EXPECT_EQ(fader->descriptionOfParameterWithKey("scalar").value("minimum").typeId(), QMetaType::LongLong);

    // An automation of "scalar" is clamped to its minimum 0; of "gain" not.
    auto scalarAutomation = automation("scalar", 0, 1, 0, 1);
    auto gainAutomation = automation("gain", 0, 1, 0, 1);
    fader->insertAutomations({scalarAutomation, gainAutomation}, {0, 1});
    scalarAutomation->setMinimum(-100);
    gainAutomation->setMinimum(-100);
    EXPECT_EQ(scalarAutomation->minimum(), 0.0f);
    EXPECT_EQ(gainAutomation->minimum(), -100.0f);

    fader->setScalar(0.25f);
    ASSERT_TRUE(fader->initializeForRender()); // applies the target
    fader->setEnabled(false);
    const QVariantMap settings = fader->settings();
    EXPECT_EQ(settings.value("scalar").toDouble(), 0.25);
    EXPECT_EQ(settings.value("enabled").toBool(), false);
    EXPECT_EQ(settings.value("automations").toList().size(), 2);

    auto twin = ZEPAudioProcessor::processorWithSettings(settings);
    auto *restored = dynamic_cast<ZEPFaderAudioProcessor *>(twin.get());
    ASSERT_TRUE(restored);
    ASSERT_TRUE(restored->initializeForRender());
    EXPECT_EQ(restored->scalar(), 0.25f);
    EXPECT_FALSE(restored->isEnabled());
    EXPECT_EQ(restored->countOfAutomations(), 2u);

    // Keys that are absent leave the values alone.
    ASSERT_TRUE(restored->setSettings({{"identifier", "x"}}));
    ASSERT_TRUE(restored->initializeForRender());
    EXPECT_EQ(restored->scalar(), 0.25f);
    EXPECT_FALSE(restored->isEnabled());
}

TEST(ZEPFaderAudioProcessor, NewTargetsRampAcrossTheNextBlock)
{
    FaderChain chain;
    ASSERT_TRUE(chain.stream);
    ZEPFaderAudioProcessor &fader = chain.fader();
    const float minus6 = std::pow(10.0f, -6.0f / 20.0f);

    // setGain(-6): ramp 1 -> 0.501 over the first block, flat after; gain
    // reads -6 dB only once the block is processed.
    fader.setGain(-6.0f);
    EXPECT_EQ(fader.gain(), 0.0f);
    ZEPAudioBufferList *block = &chain.renderBlock(256);
    for (quint64 i : {0u, 1u, 128u, 255u})
        EXPECT_FLOAT_EQ(block->valueAtFrame(i), expectedRamp(1.0f, minus6, i, 256)) << i;
    EXPECT_NEAR(fader.gain(), -6.0f, 1e-5);
    block = &chain.renderBlock(256);
    for (quint64 i : {0u, 255u})
        EXPECT_FLOAT_EQ(block->valueAtFrame(i), minus6);

    // Two targets before a render: only the second is ramped to.
    fader.setScalar(4.0f);
    fader.setScalar(2.0f);
    block = &chain.renderBlock(100);
    EXPECT_FLOAT_EQ(block->valueAtFrame(50), expectedRamp(minus6, 2.0f, 50, 100));
    EXPECT_EQ(fader.scalar(), 2.0f);

    // Disabled: untouched audio, factors kept; enabled again it ramps from
    // the old factor to the current target.
    fader.setEnabled(false);
    fader.setScalar(0.0f);
    block = &chain.renderBlock(100);
    EXPECT_EQ(block->valueAtFrame(99), 1.0f);
    EXPECT_EQ(fader.scalar(), 2.0f);
    fader.setEnabled(true);
    block = &chain.renderBlock(100);
    EXPECT_FLOAT_EQ(block->valueAtFrame(25), expectedRamp(2.0f, 0.0f, 25, 100));
}

TEST(ZEPFaderAudioProcessor, RealTimeAutomationRampsInsideTheBlock)
{
    // A "gain" automation from -60 to 0 dB at frames [96, 288) of a
    // 480-frame block; factor 1 applied before it, target 0.5 after it.
    struct Case
    {
        const char *why;
        const char *key;
        bool running;
    } cases[] = {
        {"running transport: ramp 0.001 -> 1", "gain", true},
        {"stopped transport: the start value is held", "gain", false},
        {"another key is ignored", "frequency", true},
    };
    for (const Case &c : cases) {
        FaderChain chain;
        ZEPFaderAudioProcessor &fader = chain.fader();
        fader.insertAutomations({automation(c.key, 96.0 / 48000, 192.0 / 48000, -60, 0)}, {0});
        fader.setScalar(0.5f);
        if (!c.running)
            chain.head().stop();
        const ZEPAudioBufferList &block = chain.renderBlock(480);
        if (QLatin1String(c.key) != QLatin1String("gain")) {
            for (quint64 i : {0u, 200u, 479u})
                EXPECT_FLOAT_EQ(block.valueAtFrame(i), expectedRamp(1.0f, 0.5f, i, 480)) << c.why;
            continue;
        }
        const float end = c.running ? 1.0f : 0.001f;
        EXPECT_EQ(block.valueAtFrame(0), 1.0f) << c.why;
        EXPECT_EQ(block.valueAtFrame(95), 1.0f) << c.why;
        for (quint64 k : {0u, 1u, 100u, 191u})
            EXPECT_NEAR(block.valueAtFrame(96 + k), expectedRamp(0.001f, end, k, 192), 1e-6) << c.why << k;
        EXPECT_EQ(block.valueAtFrame(288), 0.5f) << c.why;
        EXPECT_EQ(block.valueAtFrame(479), 0.5f) << c.why;
        EXPECT_EQ(fader.scalar(), 0.5f);
    }
}

TEST(ZEPFaderAudioProcessor, OfflineAutomationFollowsTheValueMapSampleBySample)
{
    // Offline, a conductor running from 1 s: a "scalar" automation from
    // frame 48100 for 1000 frames (0 -> 1 on the straight map) starts in
    // the first block, covers the second and ends in the third. Before it
    // the first block keeps the factor applied so far (1), after it the
    // target 2 applies.
    TimeLineChain chain("ConstantGenerator", {QVariantMap{{"class", "ZEPFaderAudioProcessor"}},
                                              QVariantMap{{"class", "ZEPConductorAudioProcessor"}}});
    ASSERT_TRUE(chain.stream);
    auto &fader = *chain.processorAs<ZEPFaderAudioProcessor>(0);
    auto &conductor = *chain.processorAs<ZEPConductorAudioProcessor>(1);
    fader.insertAutomations({automation("scalar", 48100.0 / 48000, 1000.0 / 48000, 0, 1)}, {0});
    fader.setScalar(2.0f);
    conductor.setLocation(1.0);
    conductor.start();
    qint64 frame = 48000;
    for (int b = 0; b < 4; ++b) {
        const ZEPAudioBufferList &block = chain.renderBlock(512);
        for (quint64 j = 0; j < 512; ++j, ++frame) {
            const float expected = frame < 48100 ? 1.0f : frame >= 49100 ? 2.0f : float(frame - 48100) / 1000.0f;
            ASSERT_NEAR(block.valueAtFrame(j), expected, 2e-6) << "frame " << frame;
        }
    }
}
