/*
 * Tests the processor that hosts an audio unit, mostly against a pass-through unit registered here
 * that logs its render calls. Some tests use a lone processor for lookup, parameters, properties
 * and settings; the others build a small stream in which the offline head pulls the host, the host
 * renders the unit and the unit pulls the source. The logs of unit and source together show how
 * many pulls a block caused, how long they were and at which upstream times. The unit's log and
 * latency are static and shared between tests, so tests that depend on them call resetRecorder
 * before they build anything.
 */
#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/OfflineHeads.h"
#include "support/TestProcessors.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"
#include "units/APLAudioUnitAudioProcessor.h"
#include "units/APLParametricEQAudioProcessor.h"
#include "units/ZEPAudioComponent.h"
#include "units/ZEPAudioComponentInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>

using namespace ZEPAudioUnit;

namespace {

// A pass-through unit that records what it was asked to render, with a
// latency the test chooses and two parameters of one name.
class RecordingAudioUnit : public ZEPAudioComponentInstance
{
public:
    // Ids 1 and 2 share the name "twin" but differ in unit, generic against percent, so a lookup
    // by name reveals which of the two it found.
    explicit RecordingAudioUnit(const ZEPAudioComponent &component) : ZEPAudioComponentInstance(component)
    {
        declareParameters({{0, "level", UnitDecibels, 0, 100, 0},
                           {1, "twin", UnitGeneric, 0, 1, 0},
                           {2, "twin", UnitPercent, 0, 1, 0}});
    }
    // Static because the host makes the unit instance itself from the component codes; a test can
    // set the latency and read the log without holding that instance.
    static inline double latency = 0;
    // A fixed array, so that logging allocates nothing and can stay on while allocations are
    // counted.
    static inline std::array<quint32, 64> renders{};
    static inline std::size_t renderCount = 0;
    static inline std::array<double, 64> sampleTimes{};

protected:
    // Given in seconds; the host turns it into frames at its sample rate, so 300.0 / 48000.0
    // becomes 300 frames at 48 kHz.
    double latencySeconds() const noexcept override { return latency; }
    ZEPAudioUnitStatus renderFrames(ZEPAudioUnitRenderActionFlags *, const ZEPAudioTimeStamp &timeStamp, quint32 frames,
                                    AudioBufferList &data) noexcept override
    {
        // After 64 entries the log stands still and renderCount stays at 64, but rendering goes on
        // as before. A test that reads the counts must stay below that.
        if (renderCount < renders.size()) {
            sampleTimes[renderCount] = timeStamp.mSampleTime;
            renders[renderCount++] = frames;
        }
        // The input is pulled straight into the output buffer, so what leaves the unit is what the
        // source delivered.
        return pullInput(timeStamp, frames, data);
    }
};

// These codes must agree with recorderType, recorderSubType and recorderMaker below, or the tests
// would not find the unit.
ZEP_REGISTER_AUDIO_COMPONENT(RecordingAudioUnit, "aufx", "rcrd", "test", "Recorder")

// Records the upstream sample time of every pull.
class TimeRecordingGenerator : public ConstantGenerator
{
    ZEP_PROCESSOR_CLASS(TimeRecordingGenerator)

public:
    void render(ZEPAudioBufferList &buffer, ZEPAudioOutputBus &bus, ZEPAudioStreamRenderInfo &info) override
    {
        // Only the first 64 pulls are kept; later ones still render but leave no entry.
        if (count < times.size())
            times[count++] = info.sampleTime();
        ConstantGenerator::render(buffer, bus, info);
    }
    std::array<qint64, 64> times{};
    std::size_t count = 0;
};
ZEP_REGISTER_PROCESSOR(TimeRecordingGenerator)

const quint32 recorderType = ZEPFourCharCode("aufx");
const quint32 recorderSubType = ZEPFourCharCode("rcrd");
const quint32 recorderMaker = ZEPFourCharCode("test");

// source -> hosted unit -> offline render head, built by the stream.
struct HostedGraph
{
    // Held for as long as the graph is used, since the raw pointers below are borrowed from this
    // stream.
    std::shared_ptr<ZEPAudioStream> stream;
    APLAudioUnitAudioProcessor *host = nullptr;
    TimeRecordingGenerator *source = nullptr;
    OfflineRenderHead *head = nullptr;

    // The host's settings get the identifier "host" that the connections refer to. maxFrames
    // limits one pull, which is what splits a longer pre-roll into chunks.
    explicit HostedGraph(const QVariantMap &hostSettings, qint64 maxFrames = 256)
    {
        QVariantMap hostEntry = hostSettings;
        hostEntry.insert("identifier", "host");
        stream = ZEPAudioStream::streamWithDescription(
            {{"processors",
              QVariantList{QVariantMap{{"class", "TimeRecordingGenerator"}, {"identifier", "source"}, {"value", 0.25}},
                           hostEntry,
                           QVariantMap{{"class", "OfflineRenderHead"},
                                       {"identifier", "out"},
                                       {"isRenderHead", true},
                                       {"numberOfChannels", 2},
                                       {"maxFrames", maxFrames},
                                       {"sampleRate", 48000}}}},
             {"connections", QVariantList{QVariantMap{{"identifier", "a"}, {"input", "source"}, {"output", "host"}},
                                          QVariantMap{{"identifier", "b"}, {"input", "host"}, {"output", "out"}}}}});
        // The pointers stay null when the description is refused; start() then returns false, so a
        // test that asserts on it stops there.
        if (!stream)
            return;
        host = dynamic_cast<APLAudioUnitAudioProcessor *>(stream->processorWithIdentifier("host"));
        source = dynamic_cast<TimeRecordingGenerator *>(stream->processorWithIdentifier("source"));
        head = dynamic_cast<OfflineRenderHead *>(stream->processorWithIdentifier("out"));
    }
    // Starts the graph with a running transport.
    bool start() { return stream && stream->initialize() && stream->start(); }
};

// The codes go into the settings as signed 32-bit values widened to 64 bits. All three begin with
// an ASCII letter, so the sign bit is clear and the number stays the same.
QVariantMap recorderSettings()
{
    return {{"class", "APLAudioUnitAudioProcessor"},
            {"componentType", qint64(qint32(recorderType))},
            {"componentSubType", qint64(qint32(recorderSubType))},
            {"componentManufacturer", qint64(qint32(recorderMaker))}};
}

// Only the count is cleared; older entries remain in the arrays, so an entry is valid only below
// renderCount.
void resetRecorder(double latency)
{
    RecordingAudioUnit::latency = latency;
    RecordingAudioUnit::renderCount = 0;
}

} // namespace

TEST(APLAudioUnitAudioProcessor, MissingComponentFailsWithCodeOneAndHostsNothing)
{
    auto processor = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
    ZEPErrorRef error;
    EXPECT_FALSE(processor->setComponentWithType(ZEPFourCharCode("aufx"), ZEPFourCharCode("none"),
                                                 ZEPFourCharCode("appl"), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), APLAudioUnitAudioProcessorError::NoSuchComponent);
    EXPECT_EQ(error->domain(), "APLAudioUnitAudioProcessorErrorDomain");
    EXPECT_TRUE(error->localizedDescription().startsWith(
        ZEPLocalizedString("APLAudioUnitAudioProcessor_action_findingComponent")));
    EXPECT_FALSE(processor->isEnabled());
    // After a failed lookup the processor still exists and answers, but it is disabled and has no
    // unit. Its editor class does not depend on a unit.
    EXPECT_EQ(processor->audioUnit(), nullptr);
    EXPECT_EQ(processor->editorClass(), "APLAudioUnitEditor");
}

TEST(APLAudioUnitAudioProcessor, ListsParametersWithUnitsAndLaterTwinWins)
{
    auto processor = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
    ASSERT_TRUE(processor->setComponentWithType(recorderType, recorderSubType, recorderMaker));
    EXPECT_TRUE(processor->isEnabled());
    const QVariantMap &parameters = processor->parameters();
    // Three parameters were declared, but the map is keyed by name and the two twins share one
    // entry.
    ASSERT_EQ(parameters.size(), 2);
    const QVariantMap level = parameters.value("level").toMap();
    EXPECT_EQ(level.value("parameterID").toLongLong(), 0);
    EXPECT_EQ(level.value("units").toString(), "dB");
    EXPECT_EQ(level.value("maximum").toDouble(), 100.0);
    EXPECT_TRUE(level.value("isGettable").toBool());
    EXPECT_TRUE(level.value("isSettable").toBool());
    // Two parameters named "twin": the later one (2, percent) is described.
    EXPECT_EQ(parameters.value("twin").toMap().value("parameterID").toLongLong(), 2);
    EXPECT_EQ(parameters.value("twin").toMap().value("units").toString(), "%");

    processor->setValueForParameterKey(42.5, "level");
    EXPECT_FLOAT_EQ(processor->valueForParameterKey("level").toFloat(), 42.5f);
    // An unknown name gives an invalid QVariant, whereas an unknown parameter number, as in the
    // next check, reads as zero.
    EXPECT_FALSE(processor->valueForParameterKey("nothing").isValid());
    EXPECT_EQ(processor->valueForParameter(77, GlobalScope, 0), 0.0f);

    // A second component replaces the first instance.
    const ZEPAudioComponentInstance *first = processor->audioUnit();
    ASSERT_TRUE(processor->setComponentWithType(recorderType, recorderSubType, recorderMaker));
    EXPECT_NE(processor->audioUnit(), nullptr);
    // The value tells the instances apart, not the address, which a new instance may reuse: the
    // first one was left at 42.5, a new one starts at the default 0.
    EXPECT_EQ(processor->valueForParameter(0, GlobalScope, 0), 0.0f) << (first ? "fresh instance" : "");
}

TEST(APLAudioUnitAudioProcessor, TypedPropertyAccessChecksSizes)
{
    auto processor = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
    ASSERT_TRUE(processor->setComponentWithType(recorderType, recorderSubType, recorderMaker));
    ZEPErrorRef error;
    quint32 frames = 0;
    ASSERT_TRUE(processor->getUnsignedIntValue(frames, MaximumFramesPerSliceProperty, GlobalScope, 0, &error));
    EXPECT_GT(frames, 0u);
    double seconds = 0;
    // The property holds a 4-byte integer and a double needs 8 bytes, so the host reports its own
    // size error and does not reinterpret the bytes.
    EXPECT_FALSE(processor->getDoubleValue(seconds, MaximumFramesPerSliceProperty, GlobalScope, 0, &error));
    EXPECT_EQ(error->code(), APLAudioUnitAudioProcessorError::UnexpectedPropertySize);
    // Here the unit itself does not know the property, and its status arrives unchanged as the
    // error code.
    EXPECT_FALSE(processor->getUnsignedIntValue(frames, 9999, GlobalScope, 0, &error));
    EXPECT_EQ(error->code(), InvalidProperty);
    EXPECT_TRUE(processor->setUnsignedIntValue(64, RenderQualityProperty, GlobalScope, 0));
    QByteArray data;
    ASSERT_TRUE(processor->getData(data, RenderQualityProperty, GlobalScope, 0));
    EXPECT_EQ(data.size(), 4);
    EXPECT_FALSE(processor->setUnsignedIntValue(1, LatencyProperty, GlobalScope, 0, &error));
    EXPECT_EQ(error->code(), PropertyNotWritable);
}

TEST(APLAudioUnitAudioProcessor, SettingsRestoreComponentStateNameAndFlags)
{
    auto eq = ZEPAudioProcessor::make<APLParametricEQAudioProcessor>();
    ASSERT_TRUE(eq);
    eq->setFrequency(1234);
    eq->setGain(-6);
    eq->setName("Band 1");
    eq->setManufacturer("ZEPCore");
    eq->setEnabled(false);
    const QVariantMap settings = eq->settings();
    EXPECT_EQ(settings.value("componentSubType").toLongLong(), qint64(ZEPFourCharCode("pmeq")));

    ZEPErrorRef error;
    auto restored = ZEPAudioProcessor::processorWithSettings(settings, &error);
    ASSERT_TRUE(restored) << (error ? error->description().toStdString() : "");
    auto *copy = dynamic_cast<APLParametricEQAudioProcessor *>(restored.get());
    ASSERT_TRUE(copy);
    EXPECT_FLOAT_EQ(copy->frequency(), 1234.0f);
    EXPECT_FLOAT_EQ(copy->gain(), -6.0f);
    EXPECT_EQ(copy->name(), "Band 1");
    EXPECT_EQ(copy->description(), "APLAudioUnitProcessor hosting Band 1 by ZEPCore");
    EXPECT_FALSE(copy->isEnabled());

    // Another unit's state is refused.
    QVariantMap foreign = settings;
    // QVariant hands out a copy of the inner map, so the changed state has to be inserted into the
    // outer map again to take effect.
    QVariantMap state = foreign.value("parameters").toMap();
    state.insert("subtype", qint64(ZEPFourCharCode("lmtr")));
    foreign.insert("parameters", state);
    // The component codes in the settings still fit; only the subtype inside the saved state
    // differs, and that alone is enough for a refusal.
    EXPECT_FALSE(copy->setSettings(foreign, &error));
    EXPECT_EQ(error->code(), InvalidPropertyValue);
}

TEST(APLAudioUnitAudioProcessor, ParameterChangesArePostedByName)
{
    auto eq = ZEPAudioProcessor::make<APLParametricEQAudioProcessor>();
    std::atomic<int> posted{0};
    QString key;
    auto observation = ZEPNotificationCenter::defaultCenter().observe(
        "ZEPAudioProcessorParameterDidChange", eq.get(), [&](const ZEPNotification &notification) {
            // The key is written before the counter goes up, so once the wait below sees a count
            // above zero the key is there to compare.
            key = notification.userInfo.value("parameterKey").toString();
            ++posted;
        });
    eq->setBandwidth(2);
    ASSERT_TRUE(spinMainLoopUntil([&] { return posted.load() > 0; }));
    EXPECT_EQ(key, "bandwidth");
}

TEST(APLAudioUnitAudioProcessor, DisconnectedOutputInitialisesWithoutTheUnit)
{
    auto processor = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
    ASSERT_TRUE(processor->setComponentWithType(recorderType, recorderSubType, recorderMaker));
    ZEPErrorRef error;
    EXPECT_TRUE(processor->initializeForRender(&error));
    // Initialising succeeds with nothing connected to the output, but the unit is left alone,
    // since no connection gives it a format to render in.
    EXPECT_FALSE(processor->audioUnit()->isInitialized());
}

TEST(APLAudioUnitAudioProcessor, PreRollsTheLatencyInChunksOnlyWhenTimeJumps)
{
    resetRecorder(300.0 / 48000.0);
    HostedGraph graph(recorderSettings());
    ASSERT_TRUE(graph.host);
    // Compensation is switched on before the start, because the graph has to prepare the buffer
    // that the pre-roll renders into.
    graph.host->setLatencyCompensationEnabled(true);
    ASSERT_TRUE(graph.start());
    EXPECT_EQ(graph.host->latency(), 300u);

    graph.head->renderBlock(128);
    // Three renders for one block: the 300 frames of latency exceed the 256-frame limit and split
    // into 256 and 44, then the 128 frames asked for follow.
    ASSERT_EQ(RecordingAudioUnit::renderCount, 3u);
    EXPECT_EQ(RecordingAudioUnit::renders[0], 256u);
    EXPECT_EQ(RecordingAudioUnit::renders[1], 44u);
    EXPECT_EQ(RecordingAudioUnit::renders[2], 128u);
    // Upstream sees the pre-roll from the block's time, then the block
    // shifted by the latency.
    EXPECT_EQ(graph.source->times[0], 0);
    EXPECT_EQ(graph.source->times[1], 256);
    EXPECT_EQ(graph.source->times[2], 300);

    graph.head->renderBlock(128);
    EXPECT_EQ(RecordingAudioUnit::renderCount, 4u); // expected time: no pre-roll
    // The second block starts at downstream frame 128, and upstream is read 300 frames ahead: 128
    // + 300 = 428.
    EXPECT_EQ(graph.source->times[3], 428);

    graph.head->info().setSampleTime(10000); // the transport jumped
    graph.head->renderBlock(128);
    // Four renders so far plus a new pre-roll of 256 and 44 and the block itself make seven.
    EXPECT_EQ(RecordingAudioUnit::renderCount, 7u);
    EXPECT_EQ(graph.source->times[4], 10000);
    // The unit's own clock ignores the jump and adds up what it rendered: three blocks of 128 and
    // two pre-rolls of 300, which is 984.
    EXPECT_EQ(graph.host->audioUnitTimeStamp().mSampleTime, 128.0 * 3 + 600);
}

TEST(APLAudioUnitAudioProcessor, DisabledPassesAudioThroughAndAdvancesTime)
{
    resetRecorder(0);
    QVariantMap settings = recorderSettings();
    settings.insert("enabled", false);
    HostedGraph graph(settings);
    ASSERT_TRUE(graph.start());
    ZEPAudioBufferList &block = graph.head->renderBlock(100);
    EXPECT_EQ(block.valueAtFrame(99, 1), 1.25f);
    // The unit is bypassed, yet its clock below moves on by the 100 frames, so time does not stand
    // still while the host is disabled.
    EXPECT_EQ(RecordingAudioUnit::renderCount, 0u);
    EXPECT_EQ(graph.host->audioUnitTimeStamp().mSampleTime, 100.0);
}

TEST(APLAudioUnitAudioProcessor, AutomationGivesTheBlockTheEndValueOfAnEarlierStretch)
{
    resetRecorder(0);
    HostedGraph graph(recorderSettings());
    ASSERT_TRUE(graph.host);
    auto earlier = ZEPAudioAutomation::automation();
    earlier->setParameterKey("level");
    earlier->setLocation(0);
    earlier->setLength(0.001); // ends at frame 48
    earlier->setMinimum(0);
    earlier->setMaximum(5);
    auto inside = ZEPAudioAutomation::automation();
    inside->setParameterKey("level");
    inside->setLocation(1000.0 / 48000.0); // starts inside the block [960, 1088)
    inside->setLength(1);
    inside->setMinimum(10);
    inside->setMaximum(20);
    auto disabled = ZEPAudioAutomation::automation();
    disabled->setParameterKey("level");
    disabled->setEnabled(false);
    disabled->setLength(100);
    disabled->setMinimum(90);
    disabled->setMaximum(90);
    // Inserted out of time order on purpose of the check: the host has to choose by location, not
    // by position in the list. The disabled entry would show as 90 if it took part.
    graph.host->insertAutomations({inside, disabled, earlier}, {0, 1, 2});
    ASSERT_TRUE(graph.start());
    graph.head->info().setSampleTime(960);
    graph.head->renderBlock(128);
    // At frame 960 the earlier stretch ended long ago at frame 48 and leaves its maximum of 5. The
    // other stretch starts at frame 1000, after the block's start, so it has no say yet.
    EXPECT_FLOAT_EQ(graph.host->valueForParameterKey("level").toFloat(), 5.0f);

    // Inside the second stretch the value at the block's start is taken.
    graph.head->info().setSampleTime(48000 / 2 + 960);
    graph.head->renderBlock(128);
    // The block starts at frame 24960, which is 23960 of 48000 frames into the stretch: 10 + 10 x
    // 0.4992 = 14.992, within 0.01 of the expected 15.
    EXPECT_NEAR(graph.host->valueForParameterKey("level").toFloat(), 10.0f + 10.0f * (0.5f), 0.01f);
}

TEST(APLAudioUnitAudioProcessor, RenderingAllocatesNothing)
{
    resetRecorder(300.0 / 48000.0);
    HostedGraph graph(recorderSettings());
    auto automation = ZEPAudioAutomation::automation();
    automation->setParameterKey("level");
    automation->setLength(10);
    automation->setMaximum(50);
    graph.host->insertAutomations({automation}, {0});
    graph.host->setLatencyCompensationEnabled(true);
    ASSERT_TRUE(graph.start());
    // One block at full size runs before the counter exists, so first-time work is not counted.
    graph.head->renderBlock(256);
    AllocationCounter counter;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0)
            graph.head->info().setSampleTime(i * 1000); // forces pre-rolls
        // Sizes alternate between 31 and 256 frames, so short and full blocks both meet the
        // pre-roll and the automation.
        graph.head->renderBlock(i % 2 ? 256 : 31);
    }
    EXPECT_EQ(counter.count(), 0u);
}

TEST(APLAudioUnitAudioProcessor, CompensationWithoutLatencyBufferDoesNotPreRoll)
{
    // Rendered without render-side initialisation there is no latency
    // buffer; a pre-roll into it would never end.
    resetRecorder(300.0 / 48000.0);
    auto processor = ZEPAudioProcessor::make<APLAudioUnitAudioProcessor>();
    ASSERT_TRUE(processor->setComponentWithType(recorderType, recorderSubType, recorderMaker));
    // Connected by hand, without a stream, so that render can be called although
    // initializeForRender has not run.
    ZEPAudioConnection output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(2);
    output.setMaxFrames(256);
    ZEPAudioStream::connectOutputBus(processor->outputBus(), &output);
    processor->setLatencyCompensationEnabled(true);
    // The latency is known before initialisation; without this the test would pass merely because
    // there was nothing to compensate.
    ASSERT_EQ(processor->latency(), 300u);
    auto buffer = ZEPAudioBufferList::create(2, 64);
    ZEPAudioStreamRenderInfo info;
    info.setRunning(true);
    processor->render(*buffer, *processor->outputBus(), info);
    EXPECT_EQ(RecordingAudioUnit::renderCount, 0u); // the unit itself is not initialised
    EXPECT_EQ(info.sampleTime(), 0);
    // The connection is declared after the processor and so destroyed before it; taking it off the
    // bus first keeps the bus from pointing at a dead object.
    ZEPAudioStream::disconnectOutputBus(processor->outputBus());
}
