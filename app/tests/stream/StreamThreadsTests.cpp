#include "application/ApplicationDelegate.h"
#include "meters/history/HistoryMeter.h"
#include "meters/history/LeqMeterTrace.h"
#include "meters/history/LevelHistoryMeterTrace.h"
#include "meters/level/bars/LevelMeter.h"
#include "meters/level/bars/LevelMeterTrace.h"
#include "meters/loudness/LUHistoryMeterTrace.h"
#include "meters/loudness/LUMeterTrace.h"
#include "meters/model/Meter.h"
#include "meters/model/MeterCompanions.h"
#include "meters/model/MeterProcessor.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/timedomain/waveform/WaveformMeter.h"
#include "meters/timedomain/waveform/WaveformMeterTrace.h"
#include "meters/window/MeterWindow.h"
#include "meters/window/MeterWindowCompanions.h"
#include "stream/BusMergerAudioProcessor.h"
#include "stream/BusMergerInputAudioBus.h"
#include "stream/Stream.h"

#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "files/playback/ZEPAudioFileAudioGenerator.h"
#include "foundation/observation/ZEPNotificationCenter.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPChannelRouter.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConverterAudioProcessor.h"
#include "graph/ZEPRouterAudioProcessor.h"
#include "preferences/OutputPreferencesPane.h"
#include "preferences/PreferencesPanel.h"
#include "support/AlertAnswers.h"
#include "support/EventLoopWait.h"
#include "support/GraphDescriptions.h"
#include "support/MeterWindowOf.h"
#include "support/NetworkSourcePort.h"
#include "support/PrivateJACKServer.h"
#include "support/PrivateJACKServerName.h"
#include "support/TestToolSpawn.h"
#include "support/VirtualDevices.h"
#include "support/WarningLog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTemporaryDir>

#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace {

// A meter whose un-initialisation fails on demand.
class StreamTestMeter : public Meter
{
    METER_CLASS(StreamTestMeter)

public:
    bool uninitialize(ZEPErrorRef *error = nullptr) override
    {
        if (failUninitialize)
            return MeterError::reportWithAction(error, 99, QStringLiteral("Un-initialising the test meter"));
        return Meter::uninitialize(error);
    }
    bool failUninitialize = false;
};

// Tells, as its destructor runs, whether the graph could still render into it.
class RenderWatchMeter : public Meter
{
    METER_CLASS(RenderWatchMeter)

public:
    ~RenderWatchMeter() override
    {
        if (head)
            renderingWhenReleased = head->isRunning();
    }
    const ZEPHeadAudioProcessor *head = nullptr;
    static inline std::optional<bool> renderingWhenReleased;
};

using Indexes = QList<quint64>;

// The delegate's lists with the default network and player bundles over
// private defaults, a 2-channel input and output device chosen by UID,
// and every error the stream would show collected instead.
class StreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (usesManualClock())
            clock.emplace();
        Stream::setErrorPresenter([this](const ZEPErrorRef &error) { shown.push_back(error); });
        defaults.registerDefaults({{"bundles", ApplicationLists::defaultBundles()},
                                   {"networkNumberOfChannels", 2},
                                   {"playerNumberOfChannels", 2}});
        EXPECT_TRUE(defaults.setObject(QStringLiteral("stream:output"), QStringLiteral("outputDeviceUID")));
        useInput("stream:input", 2);
        delegate = std::make_unique<ApplicationDelegate>(defaults);
        delegate->lists().load();
    }

    void TearDown() override
    {
        stream.reset();
        delegate.reset();
        Stream::setErrorPresenter(nullptr);
    }

    virtual bool usesManualClock() const { return true; }

    void useInput(const char *uid, quint32 channels)
    {
        input.emplace(virtualDeviceConfiguration(uid, channels, 0));
        EXPECT_TRUE(defaults.setObject(QString::fromLatin1(uid), QStringLiteral("inputDeviceUID")));
    }

    void enableSources(bool inputEnabled, bool network, bool player)
    {
        EXPECT_TRUE(defaults.setObject(inputEnabled, QStringLiteral("inputDeviceEnabled")));
        EXPECT_TRUE(defaults.setObject(network, QStringLiteral("networkEnabled")));
        EXPECT_TRUE(defaults.setObject(player, QStringLiteral("playerEnabled")));
    }

    // The device list changes of this fixture's devices (and of the last
    // test's going) reach the device layer's listeners and the main queue
    // now, not once a stream listens: there each would rebuild the stream
    // late, in the middle of a test that drives its processors by hand.
    static bool settleDeviceChanges()
    {
        ZEPAudioHardware::shared().waitForListeners();
        return runMainQueueUntilDrained();
    }

    Stream &makeStream()
    {
        EXPECT_TRUE(settleDeviceChanges());
        ZEPErrorRef error;
        stream = Stream::make(delegate.get(), &error);
        EXPECT_TRUE(stream) << (error ? error->description().toStdString() : std::string());
        if (stream)
            setNetworkSourcePort(*stream);
        return *stream;
    }

    // Builds and starts as the first meters insertion would.
    void buildAndStart()
    {
        ZEPErrorRef error;
        ASSERT_TRUE(stream->initialize(&error)) << (error ? error->description().toStdString() : "no error");
        ASSERT_TRUE(stream->start(&error)) << error->description().toStdString();
    }

    template <class T>
    T *processor(const char *identifier) const
    {
        return processorIn<T>(*stream, identifier);
    }
    BusMergerAudioProcessor &merger() const { return *processor<BusMergerAudioProcessor>("merger"); }
    ZEPRouterAudioProcessor &router(const char *identifier) const
    {
        return *processor<ZEPRouterAudioProcessor>(identifier);
    }
    std::shared_ptr<Bundle> bundle(const QString &identifier) const
    {
        return delegate->lists().bundleForIdentifier(identifier);
    }
    std::shared_ptr<Bundle> deviceBundle(const QString &uid) const
    {
        for (const auto &candidate : delegate->lists().bundles())
            if (candidate->deviceUID() == uid && candidate->channelIndexes() == Indexes{0})
                return candidate;
        return nullptr;
    }
    // What the alerts shown so far say, one a line.
    std::string shownTexts() const
    {
        QStringList texts;
        for (const ZEPErrorRef &error : shown)
            texts.append(error->localizedDescription());
        return texts.join(QLatin1Char('\n')).toStdString();
    }
    // The identifier of the connection feeding an input bus.
    static QString feed(const ZEPAudioInputBus *bus)
    {
        return bus && bus->connection() ? bus->connection()->identifier() : QStringLiteral("<none>");
    }

    std::optional<ManualClockScope> clock;
    ScopedVirtualAudioDevice output{virtualDeviceConfiguration("stream:output", 0, 2)};
    std::optional<ScopedVirtualAudioDevice> input;
    QTemporaryDir folder;
    ZEPUserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    std::unique_ptr<ApplicationDelegate> delegate;
    std::shared_ptr<Stream> stream;
    std::vector<ZEPErrorRef> shown;
};

struct BundleExpectation
{
    const char *identifier;
    Indexes channels;
    bool available;
};

struct LayoutCase
{
    const char *name;
    bool input, network, player;
    quint32 inputChannels;
    qint64 networkChannels, playerChannels;
    // The merger's buses, first to last: feeding connection and channels.
    std::vector<std::pair<const char *, quint64>> buses;
    quint64 mergedChannels;
    std::vector<BundleExpectation> bundles;
};

const std::vector<LayoutCase> layoutCases = {
    {"player only, 2 channels",
     false,
     false,
     true,
     2,
     2,
     2,
     {{"conductorOutput", 2}},
     2,
     {{"player_left", {0}, true},
      {"player_right", {1}, true},
      {"player_stereo", {0, 1}, true},
      {"player_center", {2}, false},
      {"player_surround", {0, 1, 2, 3, 4, 5}, false},
      {"network_left", {0}, false}}},
    {"input 2 and network 6",
     true,
     true,
     false,
     2,
     6,
     2,
     {{"playthroughOutput", 2}, {"networkOutput", 6}},
     8,
     {{"network_left", {2}, true},
      {"network_right", {3}, true},
      {"network_stereo", {2, 3}, true},
      {"network_center", {4}, true},
      {"network_leftSurround", {5}, true},
      {"network_rightSurround", {6}, true},
      {"network_sub", {7}, true},
      {"network_surround", {2, 3, 4, 5, 6, 7}, true},
      {"player_left", {0}, false}}},
    {"input 2, network 6, player 2",
     true,
     true,
     true,
     2,
     6,
     2,
     {{"playthroughOutput", 2}, {"networkOutput", 6}, {"conductorOutput", 2}},
     10,
     {{"network_sub", {7}, true},
      {"player_left", {8}, true},
      {"player_stereo", {8, 9}, true},
      {"player_center", {10}, false}}},
    {"network 2 only: centre indexed but unavailable",
     false,
     true,
     false,
     2,
     2,
     2,
     {{"networkOutput", 2}},
     2,
     {{"network_stereo", {0, 1}, true}, {"network_center", {2}, false}, {"network_sub", {5}, false}}},
    {"input 2 and player 6; network off with 6",
     true,
     false,
     true,
     2,
     6,
     6,
     {{"playthroughOutput", 2}, {"conductorOutput", 6}},
     8,
     {{"network_left", {0}, false},
      {"network_center", {2}, false},
      {"player_left", {2}, true},
      {"player_center", {4}, true},
      {"player_surround", {2, 3, 4, 5, 6, 7}, true}}},
    {"input 1 only",
     true,
     false,
     false,
     1,
     2,
     2,
     {{"playthroughOutput", 1}},
     1,
     {{"network_left", {0}, false}, {"player_right", {1}, false}}},
};

TEST_F(StreamTest, LayoutFollowsTheSourcesAndTheirChannels)
{
    for (const LayoutCase &c : layoutCases) {
        SCOPED_TRACE(c.name);
        stream.reset();
        const QByteArray uid = "stream:input" + QByteArray::number(c.inputChannels);
        useInput(uid.constData(), c.inputChannels);
        delegate->lists().validateBundlesForAudioDevices();
        enableSources(c.input, c.network, c.player);
        EXPECT_TRUE(defaults.setObject(c.networkChannels, QStringLiteral("networkNumberOfChannels")));
        EXPECT_TRUE(defaults.setObject(c.playerChannels, QStringLiteral("playerNumberOfChannels")));
        makeStream();
        ZEPErrorRef error;
        EXPECT_TRUE(stream->initialize(&error)) << (error ? error->description().toStdString() : "");

        ASSERT_EQ(merger().numberOfInputBuses(), c.buses.size());
        for (std::size_t b = 0; b < c.buses.size(); ++b) {
            EXPECT_EQ(feed(merger().mergerBusAtIndex(b)), QString::fromLatin1(c.buses[b].first)) << b;
            EXPECT_EQ(merger().mergerBusAtIndex(b)->numberOfChannels(), c.buses[b].second) << b;
        }
        EXPECT_EQ(router("meterRouter").numberOfInputChannels(), c.mergedChannels);
        EXPECT_EQ(feed(stream->inputBusWithIdentifier(QStringLiteral("playerBus"))),
                  c.player ? QStringLiteral("playerRouterToMixer") : QStringLiteral("<none>"));
        for (const BundleExpectation &expected : c.bundles) {
            const auto entry = bundle(QString::fromLatin1(expected.identifier));
            ASSERT_TRUE(entry) << expected.identifier;
            EXPECT_EQ(entry->channelIndexes(), expected.channels) << expected.identifier;
            EXPECT_EQ(entry->isAvailable(), expected.available) << expected.identifier;
        }
        const auto own = deviceBundle(QString::fromLatin1(uid));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->isAvailable(), c.input);
        EXPECT_EQ(own->channelIndexes(), Indexes{0}) << "device bundles keep their indexes";
        if (c.player) {
            EXPECT_EQ(router("playerRouter").numberOfInputChannels(), quint64(c.playerChannels));
            EXPECT_TRUE(router("playerRouter").router()->isInputChannel(0, 0));
            EXPECT_TRUE(router("playerRouter").router()->isInputChannel(1, 1));
        }
        EXPECT_TRUE(stream->uninitialize(&error));
    }
}

TEST_F(StreamTest, TheInputHeadGetsTheDeviceOnlyWhenTheInputIsEnabled)
{
    enableSources(false, false, true);
    makeStream();
    buildAndStart();
    // Given none, the head runs on the default input device.
    auto *inputHead = processor<ZEPOSXHardwareAudioProcessor>("inputHardware");
    ASSERT_TRUE(inputHead->device());
    EXPECT_EQ(inputHead->device()->UID(), ZEPAudioDevice::defaultInputDevice()->UID());
    EXPECT_TRUE(defaults.setObject(true, QStringLiteral("inputDeviceEnabled"))); // rebuilds
    ASSERT_TRUE(inputHead->device());
    EXPECT_EQ(inputHead->device()->UID(), QStringLiteral("stream:input"));
    EXPECT_EQ(processor<ZEPOSXHardwareAudioProcessor>("outputHardware")->device()->UID(),
              QStringLiteral("stream:output"));
    EXPECT_TRUE(stream->isRunning());
}

TEST_F(StreamTest, NoSourceFailsWithStreamErrorOnlyOnce)
{
    enableSources(false, false, false);
    makeStream();
    ZEPErrorRef error;
    EXPECT_FALSE(stream->initialize());
    EXPECT_FALSE(stream->returnedNoInputError()) << "only a caller that asks for the error uses it up";
    EXPECT_FALSE(stream->initialize(&error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isKindOf<StreamError>());
    EXPECT_EQ(error->code(), StreamError::NoSourceEnabled);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Initializing the stream ")));
    EXPECT_EQ(error->localizedRecoveryOptions(),
              (QStringList{ZEPLocalizedString(QStringLiteral("ZEPError_ok")),
                           ZEPLocalizedString(QStringLiteral("StreamError_openAudioPreferences"))}));
    EXPECT_TRUE(stream->returnedNoInputError());

    error.reset();
    EXPECT_FALSE(stream->initialize(&error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(defaults.setObject(QStringLiteral("virtual:output"), QStringLiteral("outputDeviceUID"))); // a rebuild
    EXPECT_TRUE(shown.empty());
}

TEST_F(StreamTest, TheNoSourceReactionShowsOneAlert)
{
    enableSources(false, false, true);
    makeStream();
    buildAndStart();
    EXPECT_TRUE(defaults.setObject(false, QStringLiteral("playerEnabled")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->code(), StreamError::NoSourceEnabled);
    EXPECT_TRUE(defaults.setObject(QStringLiteral("virtual:output"), QStringLiteral("outputDeviceUID")));
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_FALSE(stream->isRunning());
    EXPECT_TRUE(defaults.setObject(true, QStringLiteral("inputDeviceEnabled")));
    EXPECT_TRUE(stream->isRunning());
}

TEST_F(StreamTest, RecoveryOptionOneOpensTheInputPreferences)
{
    QString opened;
    StreamError::setPreferencesPanelOpener([&opened](const QString &pane) { opened = pane; });
    const auto error =
        StreamError::errorWithCode(StreamError::NoSourceEnabled, QStringLiteral("Initializing the stream"));
    EXPECT_FALSE(error->attemptRecovery(0));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(error->attemptRecovery(1));
    EXPECT_EQ(opened, QStringLiteral("InputPreferencesPane"));
    StreamError::setPreferencesPanelOpener(nullptr);
    EXPECT_FALSE(error->attemptRecovery(1));
}

TEST_F(StreamTest, StoredChannelCountsOutOfRangeAreRefused)
{
    for (const qint64 count : {qint64(-1), qint64(65), qint64(1) << 40}) {
        stream.reset();
        enableSources(false, true, false);
        EXPECT_TRUE(defaults.setObject(count, QStringLiteral("networkNumberOfChannels")));
        makeStream();
        ZEPErrorRef error;
        EXPECT_FALSE(stream->initialize(&error)) << count;
        ASSERT_TRUE(error) << count;
        EXPECT_EQ(error->code(), StreamError::ChannelCountOutOfRange);
        // A disabled source's count is not used: the reaction builds.
        EXPECT_TRUE(defaults.setObject(true, QStringLiteral("inputDeviceEnabled")));
        EXPECT_TRUE(defaults.setObject(false, QStringLiteral("networkEnabled")));
        EXPECT_TRUE(stream->isRunning()) << count;
    }
}

TEST_F(StreamTest, ChannelCountOfADisabledSourceLeavesTheGraphAlone)
{
    enableSources(true, false, false);
    makeStream();
    buildAndStart();
    // A rebuild would mark the device bundle available again.
    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    EXPECT_TRUE(defaults.setObject(6, QStringLiteral("networkNumberOfChannels")));
    EXPECT_TRUE(defaults.setObject(6, QStringLiteral("playerNumberOfChannels")));
    EXPECT_FALSE(own->isAvailable());
    EXPECT_EQ(merger().numberOfInputBuses(), 1u);

    EXPECT_TRUE(defaults.setObject(true, QStringLiteral("networkEnabled")));
    EXPECT_TRUE(own->isAvailable());
    EXPECT_EQ(merger().mergerBusAtIndex(1)->numberOfChannels(), 6u);
    EXPECT_TRUE(defaults.setObject(2, QStringLiteral("networkNumberOfChannels")));
    EXPECT_EQ(merger().mergerBusAtIndex(1)->numberOfChannels(), 2u);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_TRUE(shown.empty());
}

TEST_F(StreamTest, RouterEditSwapsTheOutputRouterWithoutStopping)
{
    enableSources(true, false, false);
    EXPECT_TRUE(
        defaults.setObject(QVariantMap{{"ties", QVariantList{QVariantMap{{"inputChannel", 0}, {"outputChannel", 1}}}}},
                           QStringLiteral("outputDeviceRouter_") + output.device()->UID()));
    makeStream();
    buildAndStart();
    ZEPRouterAudioProcessor &outputRouter = router("outputRouter");
    EXPECT_EQ(outputRouter.numberOfInputChannels(), 2u);
    EXPECT_EQ(outputRouter.numberOfOutputChannels(), 2u);
    ASSERT_TRUE(outputRouter.router());
    EXPECT_TRUE(outputRouter.router()->isInputChannel(0, 1));

    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    const auto before = outputRouter.router();
    EXPECT_TRUE(
        defaults.setObject(QVariantMap{{"ties", QVariantList{QVariantMap{{"inputChannel", 1}, {"outputChannel", 0}}}}},
                           QStringLiteral("outputDeviceRouter_") + output.device()->UID()));
    EXPECT_NE(outputRouter.router(), before);
    EXPECT_TRUE(outputRouter.router()->isInputChannel(1, 0));
    EXPECT_FALSE(outputRouter.router()->isInputChannel(0, 1));
    EXPECT_FALSE(own->isAvailable()) << "no rebuild";
    EXPECT_TRUE(stream->isRunning());

    // Another device's router is not followed, nor one stored under the
    // device's numeric ID, which another device may have after a restart.
    EXPECT_TRUE(defaults.setObject(QVariantMap{{"ties", QVariantList{}}}, QStringLiteral("outputDeviceRouter_999999")));
    EXPECT_TRUE(defaults.setObject(QVariantMap{{"ties", QVariantList{}}},
                                   QStringLiteral("outputDeviceRouter_%1").arg(output.id())));
    EXPECT_TRUE(outputRouter.router()->isInputChannel(1, 0));
}

TEST_F(StreamTest, TheOutputPanesMatrixSwapsOnlyTheRunningOutputRouter)
{
    enableSources(true, false, false);
    makeStream();
    buildAndStart();
    ZEPRouterAudioProcessor &outputRouter = router("outputRouter");
    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    const auto before = outputRouter.router();

    PreferencesPanel panel(defaults, &delegate->lists(), stream.get());
    panel.openPane(QStringLiteral("OutputPreferencesPane"));
    auto *pane = dynamic_cast<OutputPreferencesPane *>(panel.paneNamed(QStringLiteral("OutputPreferencesPane")));
    ASSERT_TRUE(pane);
    QTableView *matrix = pane->routerTable();
    matrix->setFocus();
    matrix->setCurrentIndex(matrix->model()->index(0, 1));
    QTest::keyClick(matrix, Qt::Key_Space);

    EXPECT_NE(outputRouter.router(), before);
    EXPECT_TRUE(outputRouter.router()->isInputChannel(0, 1)) << "the tie reaches the running stream";
    EXPECT_FALSE(own->isAvailable()) << "no rebuild";
    EXPECT_TRUE(stream->isRunning());
    panel.window()->close();
}

// Input lost between the input device and the meters is logged once per
// stretch, when it is over, with the frames the meters did not get: the
// playthrough is driven by hand as the two device threads would drive it,
// the input stopping for three blocks, twice, a second of whole blocks
// apart.
TEST_F(StreamTest, LostInputIsLoggedOncePerStretch)
{
    enableSources(true, false, false);
    makeStream();
    buildAndStart();
    ASSERT_TRUE(stream->stop()); // the test's own blocks only
    auto *through = processor<ZEPAudioPlaythrough>("playthrough");
    ASSERT_TRUE(through && through->isEnabled());
    auto block = ZEPAudioBufferList::create(2, 512);
    ZEPAudioStreamRenderInfo info;
    qint64 inputTime = 0, renderTime = 0;
    quint64 silent = 0;
    const auto render = [&] {
        info.setSampleTime(renderTime);
        through->render(*block, *through->outputBus(), info);
        renderTime += 512;
        for (quint64 frame = 0; frame < 512; ++frame)
            silent += block->valueAtFrame(frame, 0) == 0.0f ? 1 : 0;
    };
    const auto runTogether = [&](int blocks) {
        for (int n = 0; n < blocks; ++n) {
            for (quint64 channel = 0; channel < 2; ++channel)
                std::fill(block->channel(channel), block->channel(channel) + 512, 0.5f);
            info.setSampleTime(inputTime);
            through->input(*block, *through->inputBus(), info);
            inputTime += 512;
            render();
        }
    };
    const auto loseThreeBlocks = [&] {
        for (int n = 0; n < 3; ++n)
            render();
        runTogether(2 * 48000 / 512); // a second of whole blocks after the re-alignment
    };
    WarningLog log;
    runTogether(8);
    silent = 0; // the latency's silence before the first stored frame
    loseThreeBlocks();
    const quint64 firstStretch = silent;
    ASSERT_GT(firstStretch, 0u);
    const auto told = [&log] { return log.lines().filter(QStringLiteral("Input lost: ")); };
    EXPECT_TRUE(spinMainLoopUntil([&] { return told().size() == 1; })) << log.text().toStdString();
    const QString firstLine =
        QStringLiteral("Input lost: %1 frames (%2 ms)").arg(firstStretch).arg(double(firstStretch) / 48.0, 0, 'f', 1);
    EXPECT_TRUE(told().value(0).startsWith(firstLine)) << log.text().toStdString();

    // A rebuild would start the stream again and make the ring anew.
    ASSERT_FALSE(stream->isRunning()) << "the stream was built again under the test's blocks";
    loseThreeBlocks();
    EXPECT_TRUE(spinMainLoopUntil([&] { return told().size() == 2; })) << log.text().toStdString();
    const QStringList lines = told();
    ASSERT_EQ(lines.size(), 2) << "each stretch once: " << log.text().toStdString();
    EXPECT_TRUE(lines[0].startsWith(firstLine));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Input lost: %1 frames").arg(silent - firstStretch)));
}

struct RateCase
{
    const char *name;
    QList<ZEPAudioValueRange> inputRates, outputRates;
    bool builds;
    double inputRate, outputRate; // afterwards
};

TEST_F(StreamTest, OutputFollowsTheInputRateElseTheInputFollows)
{
    const std::vector<RateCase> cases = {
        {"output switches", {{8000, 192000}}, {{8000, 192000}}, true, 48000, 48000},
        {"output refuses, input switches", {{8000, 192000}}, {{44100, 44100}}, true, 44100, 44100},
        {"both refuse", {{48000, 48000}}, {{44100, 44100}}, false, 48000, 44100},
    };
    for (const RateCase &c : cases) {
        SCOPED_TRACE(c.name);
        stream.reset();
        auto inputConfiguration = virtualDeviceConfiguration("stream:rateInput", 2, 0);
        inputConfiguration.sampleRates = c.inputRates;
        auto outputConfiguration = virtualDeviceConfiguration("stream:rateOutput", 0, 2);
        outputConfiguration.sampleRate = 44100;
        outputConfiguration.sampleRates = c.outputRates;
        ScopedVirtualAudioDevice rateInput(inputConfiguration);
        ScopedVirtualAudioDevice rateOutput(outputConfiguration);
        EXPECT_TRUE(defaults.setObject(QStringLiteral("stream:rateInput"), QStringLiteral("inputDeviceUID")));
        EXPECT_TRUE(defaults.setObject(QStringLiteral("stream:rateOutput"), QStringLiteral("outputDeviceUID")));
        enableSources(true, false, false);
        makeStream();
        ZEPErrorRef error;
        EXPECT_EQ(stream->initialize(&error), c.builds);
        EXPECT_EQ(bool(error), !c.builds);
        EXPECT_EQ(rateInput.device()->sampleRate(), c.inputRate);
        EXPECT_EQ(rateOutput.device()->sampleRate(), c.outputRate);
        EXPECT_TRUE(stream->uninitialize());
        stream.reset();
    }
}

class StreamMeterTest : public StreamTest
{
protected:
    void SetUp() override
    {
        StreamTest::SetUp();
        enableSources(true, false, false);
        makeStream();
    }

    std::shared_ptr<StreamTestMeter> insertMeter(quint64 index)
    {
        auto meter = Meter::make<StreamTestMeter>();
        delegate->insertObject(meter, index);
        return meter;
    }

    // The connections from the merger to the meter router, upstream first.
    std::vector<const ZEPAudioProcessor *> chain() const
    {
        std::vector<const ZEPAudioProcessor *> processors;
        const ZEPAudioInputBus *bus = processor<ZEPAudioProcessor>("meterRouter")->inputBus();
        while (bus && bus->connection() && bus->connection()->outputBus()) {
            const auto *source = dynamic_cast<const ZEPAudioProcessor *>(bus->connection()->outputBus()->source());
            if (!source || source->identifier() == QStringLiteral("merger"))
                break;
            processors.insert(processors.begin(), source);
            bus = source->inputBus();
        }
        return processors;
    }

    bool inStream(const Meter &meter) const
    {
        return stream->memberOfProcessors(meter.processor())
               || stream->memberOfConnections(meter.processor()->ownOutputConnection());
    }
};

TEST_F(StreamMeterTest, MetersAreChainedInListOrder)
{
    EXPECT_TRUE(chain().empty());
    auto first = insertMeter(0);
    EXPECT_TRUE(stream->isRunning());
    auto second = insertMeter(0);
    auto third = insertMeter(2);
    EXPECT_EQ(chain(),
              (std::vector<const ZEPAudioProcessor *>{second->processor(), first->processor(), third->processor()}));
    EXPECT_EQ(feed(second->processor()->inputBus()), QStringLiteral("mergerOutput"));
    delegate->removeObjectFromMetersAtIndex(1);
    EXPECT_FALSE(inStream(*first));
    EXPECT_FALSE(first->processor()->inputBus()->connection());
    EXPECT_EQ(chain(), (std::vector<const ZEPAudioProcessor *>{second->processor(), third->processor()}));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_TRUE(shown.empty());
}

TEST_F(StreamMeterTest, ARemovedMeterLeavesTheStreamEvenWhenUnbuildingFails)
{
    auto failing = insertMeter(0);
    std::weak_ptr<Meter> removed = insertMeter(1);
    std::weak_ptr<MeterProcessor> removedProcessor = removed.lock()->sharedProcessor();
    ASSERT_TRUE(stream->isRunning());
    // A running graph lets the meter go in place; a stopped one unbuilds.
    ASSERT_TRUE(stream->stop());
    failing->failUninitialize = true;
    delegate->removeObjectFromMetersAtIndex(1);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->code(), 99);
    EXPECT_FALSE(stream->isRunning()) << "the graph stays stopped";
    EXPECT_TRUE(removed.expired());
    EXPECT_TRUE(removedProcessor.expired()) << "the stream keeps nothing of the removed meter";
    EXPECT_TRUE(chain().empty()) << "the meter router no longer reads from the removed meter";

    // Once unbuilding works again the next change builds without it.
    failing->failUninitialize = false;
    auto added = insertMeter(1);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(chain(), (std::vector<const ZEPAudioProcessor *>{failing->processor(), added->processor()}));
    EXPECT_EQ(shown.size(), 1u);
    ASSERT_TRUE(clock);
    clock->tick(2); // renders through the rebuilt chain
}

// While the graph runs a new trace is prepared in place and a new filter
// needs nothing of the graph: neither rebuilds (the bundles are not
// assigned again). A stopped graph rebuilds, as it may start again then.
TEST_F(StreamMeterTest, TraceAndFilterChangesFollowInPlaceWhileTheGraphRuns)
{
    auto meter = Meter::make<LevelMeter>();
    delegate->insertObject(meter, 0);
    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    auto trace = MeterTrace::trace<LevelMeterTrace>();
    meter->insertObject(trace, 0);
    EXPECT_TRUE(trace->isPrepared()) << "the new trace measures";
    trace->setFilterClassName(QStringLiteral("AWeightingFilter"));
    EXPECT_FALSE(own->isAvailable()) << "neither rebuilt";
    EXPECT_TRUE(stream->isRunning());
    ASSERT_TRUE(clock);
    clock->tick(2); // renders through the new trace and filter

    ASSERT_TRUE(stream->stop());
    trace->setFilterClassName(QStringLiteral("BWeightingFilter"));
    EXPECT_TRUE(own->isAvailable()) << "a new filter rebuilds a stopped graph";
    EXPECT_TRUE(stream->isRunning());

    meter->removeObjectFromTracesAtIndex(0);
    EXPECT_FALSE(trace->isPrepared()) << "a removed trace lets its buffers go";
    ASSERT_TRUE(stream->stop());
    own->setAvailable(false);
    trace->setFilterClassName(QStringLiteral("CWeightingFilter"));
    EXPECT_FALSE(own->isAvailable()) << "a removed trace is no longer followed";
    meter->insertObject(trace, 0);
    EXPECT_TRUE(own->isAvailable()) << "a trace inserted into a stopped graph rebuilds";
    EXPECT_TRUE(trace->isPrepared());
    EXPECT_TRUE(stream->isRunning());
    EXPECT_TRUE(shown.empty());
}

TEST_F(StreamMeterTest, DeviceListChangesRebuildOnTheMainThread)
{
    insertMeter(0);
    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    // Posted from another thread, as the device layer's listener does.
    std::thread listener(
        [] { ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioDeviceDevicesChanged")); });
    listener.join();
    EXPECT_FALSE(own->isAvailable()) << "not rebuilt on the posting thread";
    EXPECT_TRUE(spinMainLoopUntil([&] { return own->isAvailable(); }));
    EXPECT_TRUE(stream->isRunning());

    // A stream that is gone ignores a change still on its way.
    own->setAvailable(false);
    ZEPNotificationCenter::defaultCenter().post(QStringLiteral("ZEPAudioDeviceDevicesChanged"));
    stream.reset();
    waitForPostedEvents();
    EXPECT_FALSE(own->isAvailable());
}

TEST_F(StreamMeterTest, SharedInstanceAndPlayerChain)
{
    EXPECT_EQ(Stream::sharedInstance(), stream.get());
    ASSERT_TRUE(stream->player());
    ASSERT_TRUE(stream->conductor());
    EXPECT_EQ(stream->conductor()->className(), QStringLiteral("ZEPConductorAudioProcessor"));
    // What the player is handed: the description's processors, typed.
    const PlayerChain &chain = *stream;
    EXPECT_EQ(chain.playerGenerator(), stream->player());
    EXPECT_EQ(chain.sharedConductor().get(), stream->conductor());
    ASSERT_TRUE(chain.playerConverter());
    EXPECT_EQ(chain.playerConverter(), processor<ZEPConverterAudioProcessor>("playerConverter"));
    EXPECT_EQ(stream->inputHeadProcessor(), processor<ZEPHeadAudioProcessor>("inputHardware"));
    EXPECT_EQ(stream->renderHeadProcessor(), processor<ZEPHeadAudioProcessor>("outputHardware"));
    stream.reset();
    EXPECT_EQ(Stream::sharedInstance(), nullptr);
}

// At quit the delegate lets its meters go without announcing it, so the
// stream holds the last reference: the graph stops before the stream
// releases them, or the render thread would analyse a meter being destroyed.
TEST_F(StreamMeterTest, TheGraphStopsBeforeTheStreamReleasesItsMeters)
{
    auto meter = Meter::make<RenderWatchMeter>();
    delegate->insertObject(meter, 0);
    ASSERT_TRUE(stream->isRunning());
    meter->head = stream->renderHeadProcessor();
    ASSERT_TRUE(meter->head);
    RenderWatchMeter::renderingWhenReleased.reset();
    meter.reset();
    delegate.reset();
    ASSERT_FALSE(RenderWatchMeter::renderingWhenReleased) << "the stream still holds the meter";
    stream.reset();
    ASSERT_TRUE(RenderWatchMeter::renderingWhenReleased);
    EXPECT_FALSE(*RenderWatchMeter::renderingWhenReleased);
}

// The input device in use goes away while the graph runs (as a JACK
// server that ends takes its device): the device-list reaction rebuilds
// without a crash on the virtual input, and the user is told once that its
// test signal stands in for the device; when the device comes back, the
// next reaction takes it again and says so once. A device the user leaves
// for the virtual input is not one that went.
TEST_F(StreamMeterTest, AnInputDeviceThatGoesAndComesBackIsTakenAgain)
{
    insertMeter(0);
    auto *inputHead = processor<ZEPOSXHardwareAudioProcessor>("inputHardware");
    ASSERT_EQ(inputHead->device()->UID(), QStringLiteral("stream:input"));
    const QString gone =
        QStringLiteral("Metering the input failed because “stream:input” is gone: the meters show the test signal of "
                       "“Virtual Input” in its place until “stream:input” comes back.");
    const QString back = QStringLiteral("“stream:input” is back: the meters show its input from now on, in place of "
                                        "the test signal of “Virtual Input”.");

    input.reset();
    ASSERT_TRUE(settleDeviceChanges());
    ASSERT_TRUE(inputHead->device());
    EXPECT_EQ(inputHead->device()->UID(), QStringLiteral("virtual:input"));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(shownTexts(), gone.toStdString());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->isKindOf<StreamError>());
    EXPECT_EQ(shown[0]->code(), StreamError::InputDeviceGone);
    EXPECT_EQ(shown[0]->localizedRecoveryOptions(), StreamError::recoveryOptions()) << "offers the input pane";
    stream->devicesChanged();
    EXPECT_EQ(shownTexts(), gone.toStdString()) << "told once, not at every build on the stand-in";

    useInput("stream:input", 2);
    ASSERT_TRUE(settleDeviceChanges());
    EXPECT_EQ(inputHead->device()->UID(), QStringLiteral("stream:input"));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(shownTexts(), (gone + QLatin1Char('\n') + back).toStdString());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1]->isNotice()) << "news, not a failure";
    ASSERT_TRUE(clock);
    clock->tick(2); // renders through the rebuilt graph

    EXPECT_TRUE(defaults.setObject(QStringLiteral("virtual:input"), QStringLiteral("inputDeviceUID")));
    EXPECT_EQ(inputHead->device()->UID(), QStringLiteral("virtual:input"));
    EXPECT_EQ(shownTexts(), (gone + QLatin1Char('\n') + back).toStdString()) << "chosen, not standing in";
}

// The sample-rate restart of a device head reaches the stream's own build.
TEST_F(StreamMeterTest, SampleRateRestartRebuildsThroughTheStream)
{
    insertMeter(0);
    const auto own = deviceBundle(QStringLiteral("stream:input"));
    own->setAvailable(false);
    ZEPAudioStream &base = *stream;
    ASSERT_TRUE(base.stop() && base.uninitialize() && base.initialize());
    EXPECT_TRUE(own->isAvailable());
    EXPECT_EQ(chain().size(), 1u) << "the meters are chained again";
}

// Meters made by the menu's command over the virtual input's 1 kHz sine
// at -20 dBFS (both channels; 512-frame blocks at 48 kHz on the manual
// clock), with their windows: what they measured must outlive the
// rebuilds that other meters' windows and the device list cause.
class StreamMeasurementTest : public StreamMeterTest
{
protected:
    void SetUp() override
    {
        MeterWindowCompanions::install();
        StreamMeterTest::SetUp();
        delegate->lists().install(); // the presets' bundles are looked up in them
    }
    void TearDown() override
    {
        StreamMeterTest::TearDown();
        MeterCompanions::setFactory(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The meter "New Meter > <class>" appends, its window shown.
    std::shared_ptr<Meter> createFromMenu(const char *className)
    {
        QAction item;
        item.setData(QString::fromLatin1(className));
        const quint64 before = delegate->countOfMeters();
        delegate->performAction(QStringLiteral("createMeter:"), &item);
        return delegate->countOfMeters() > before ? delegate->meters().back() : nullptr;
    }
    template <class T>
    static T &firstTrace(const Meter &meter)
    {
        return dynamic_cast<T &>(*meter.traces().front());
    }
    void run(double seconds) const { clock->tick(int(seconds * 48000 / 512)); }

    // The newest `count` entries shown, newest last.
    static std::vector<float> newest(const HistoryEntries &history, quint64 count)
    {
        std::vector<float> entries;
        for (quint64 i = history.displayCount() - std::min(count, history.displayCount()); i < history.displayCount();
             ++i)
            entries.push_back(history.displayEntry(i));
        return entries;
    }

    // A snapshot of the measurements a rebuild must leave running.
    struct Readings
    {
        float shortTerm, integrated, leq;
        quint64 levelEntries, waveformEntries, leqEntries;
    };
    Readings readings() const
    {
        return {firstTrace<LUHistoryMeterTrace>(*loudness).loudness(),
                firstTrace<LUMeterTrace>(*integrated).loudness(),
                firstTrace<LeqMeterTrace>(*leq).currentValue(),
                firstTrace<LevelHistoryMeterTrace>(*levels).history().countOfAppends(),
                firstTrace<WaveformMeterTrace>(*waveform).upperHistory().countOfAppends(),
                firstTrace<LeqMeterTrace>(*leq).history().countOfAppends()};
    }

    // Short-term and integrated loudness, the Leq and the histories went
    // on through `change` as if nothing had happened: 100 ms later the
    // loudness reads what it read, the histories only grew, and (when
    // `noGap`) their newest entries all hold the sine, with no silent one.
    void expectMeasuringOnThrough(const char *change, const std::function<void()> &act, bool noGap) const
    {
        SCOPED_TRACE(change);
        const Readings before = readings();
        act();
        ASSERT_TRUE(stream->isRunning());
        run(0.1);
        const Readings after = readings();
        EXPECT_NEAR(after.shortTerm, before.shortTerm, 0.1) << "a restarted window reads about 10 LU less";
        EXPECT_NEAR(after.integrated, before.integrated, 0.05) << "a restarted programme reads nothing yet";
        EXPECT_NEAR(after.leq, before.leq, 0.01f * before.leq) << "the Leq of a steady sine stays";
        EXPECT_GE(after.levelEntries, before.levelEntries + 9) << "the level history went on";
        EXPECT_GE(after.waveformEntries, before.waveformEntries + 9) << "the waveform went on";
        EXPECT_GE(after.leqEntries, before.leqEntries + 9) << "the Leq history went on";
        if (!noGap)
            return;
        const float peak = 0.1f; // -20 dBFS
        for (const float entry : newest(firstTrace<LevelHistoryMeterTrace>(*levels).history(), 24))
            EXPECT_NEAR(entry, peak, 0.01f) << "a notch in the level history";
        for (const float entry : newest(firstTrace<WaveformMeterTrace>(*waveform).upperHistory(), 24))
            EXPECT_NEAR(entry, peak, 0.02f) << "a gap in the waveform";
    }

    void createTheWatchedMeters()
    {
        loudness = createFromMenu("LUHistoryMeter");
        integrated = createFromMenu("LUMeter");
        levels = createFromMenu("LevelHistoryMeter");
        waveform = createFromMenu("WaveformMeter");
        leq = createFromMenu("LeqMeter");
        ASSERT_TRUE(loudness && integrated && levels && waveform && leq);
        firstTrace<LUMeterTrace>(*integrated).setMeasurement(QStringLiteral("integrated"));
        ASSERT_TRUE(spinMainLoopUntil([&] {
            return dynamic_cast<HistoryMeter &>(*levels).width() > 0
                   && dynamic_cast<WaveformMeter &>(*waveform).width() > 0;
        })) << "the history windows show their trace areas";
        ASSERT_TRUE(stream->isRunning());
        run(5);
        ASSERT_NEAR(firstTrace<LUHistoryMeterTrace>(*loudness).loudness(), 3.0, 0.1) << "-20 LUFS: +3 LU";
        ASSERT_NEAR(firstTrace<LUMeterTrace>(*integrated).loudness(), 3.0, 0.1);
        ASSERT_GE(firstTrace<LevelHistoryMeterTrace>(*levels).history().displayCount(), 24u);
        ASSERT_GE(firstTrace<WaveformMeterTrace>(*waveform).upperHistory().displayCount(), 24u);
    }

    std::shared_ptr<Meter> loudness, integrated, levels, waveform, leq;
};

// A meter window opened and closed while the others measure: they go on
// without a restart, a notch or a gap.
TEST_F(StreamMeasurementTest, OpeningOrClosingAMeterLeavesTheOthersMeasuring)
{
    createTheWatchedMeters();
    std::shared_ptr<Meter> opened;
    expectMeasuringOnThrough(
        "a meter opened", [&] { opened = createFromMenu("NumericalMeter"); }, true);
    ASSERT_TRUE(opened);
    EXPECT_EQ(chain().back(), opened->processor());
    expectMeasuringOnThrough(
        "a meter closed",
        [&] {
            const quint64 count = delegate->countOfMeters();
            windowOf(*opened)->close();
            ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->countOfMeters() + 1 == count; }));
        },
        true);
    EXPECT_EQ(chain().back(), leq->processor());
    EXPECT_TRUE(shown.empty());
}

// Rebuilds of the whole graph at the same rate (the device list changed,
// the player changed songs) stop the devices, but keep the measurements.
TEST_F(StreamMeasurementTest, AWholeRebuildAtTheSameRateKeepsTheMeasurements)
{
    createTheWatchedMeters();
    expectMeasuringOnThrough(
        "the device list changed", [&] { stream->devicesChanged(); }, false);
    EXPECT_TRUE(shown.empty());
}

// The virtual input plays a 1 kHz sine at -20 dBFS into a level meter.
class StreamEndToEndTest : public StreamTest
{
protected:
    bool usesManualClock() const override { return false; }
};

TEST_F(StreamEndToEndTest, ALevelMeterReadsTheInputSine)
{
    enableSources(true, false, false);
    makeStream();
    auto meter = Meter::make<LevelMeter>();
    const auto bundle = deviceBundle(QStringLiteral("stream:input"));
    ASSERT_TRUE(bundle);
    std::shared_ptr<LevelMeterTrace> traces[2];
    const char *measurements[2] = {"rms", "peak"};
    for (int t = 0; t < 2; ++t) {
        traces[t] = MeterTrace::trace<LevelMeterTrace>();
        traces[t]->setBundle(bundle);
        traces[t]->setMeasurement(QString::fromLatin1(measurements[t]));
        traces[t]->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
        meter->insertObject(traces[t], quint64(t));
    }
    delegate->insertObject(meter, 0);
    ASSERT_TRUE(stream->isRunning());
    ASSERT_TRUE(shown.empty()) << shown[0]->description().toStdString();

    const auto decibels = [](const std::shared_ptr<LevelMeterTrace> &trace) {
        return 20.0 * std::log10(double(trace->floatValue()));
    };
    // The readings settle at the sine's levels once blocks flow through the
    // playthrough. A loaded machine may starve the virtual devices' threads
    // for a moment, which reads as a short gap of silence, so the test waits
    // for both readings to hold the sine's levels at once.
    const auto readsTheSine = [&] {
        return std::abs(decibels(traces[0]) - -23.01) <= 0.1 && std::abs(decibels(traces[1]) - -20.0) <= 0.05;
    };
    EXPECT_TRUE(spinMainLoopUntil(readsTheSine)) << "rms " << decibels(traces[0]) << ", peak " << decibels(traces[1]);
    delegate->removeObjectFromMetersAtIndex(0);
}

// Meters and traces join and leave the chain while the device threads
// render through it: the first meter reads the sine all along, and no
// render meets a meter being linked, prepared or let go.
TEST_F(StreamEndToEndTest, MetersAndTracesJoinAndLeaveWhileTheDevicesRun)
{
    enableSources(true, false, false);
    makeStream();
    const auto bundle = deviceBundle(QStringLiteral("stream:input"));
    ASSERT_TRUE(bundle);
    const auto levelTrace = [&] {
        auto trace = MeterTrace::trace<LevelMeterTrace>();
        trace->setBundle(bundle);
        trace->setMeasurement(QStringLiteral("peak"));
        trace->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
        return trace;
    };
    auto watched = Meter::make<LevelMeter>();
    const auto reading = levelTrace();
    watched->insertObject(reading, 0);
    delegate->insertObject(watched, 0);
    ASSERT_TRUE(stream->isRunning());
    const auto readsTheSine = [&] {
        return std::abs(20.0 * std::log10(double(reading->floatValue())) - -20.0) <= 0.05;
    };
    ASSERT_TRUE(spinMainLoopUntil(readsTheSine));

    for (quint64 round = 0; round < 12; ++round) {
        auto joining = Meter::make<LevelMeter>();
        joining->insertObject(levelTrace(), 0);
        delegate->insertObject(joining, round % 2); // before and after the watched meter
        watched->insertObject(levelTrace(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        watched->removeObjectFromTracesAtIndex(1);
        delegate->removeObjectFromMetersAtIndex(quint64(delegate->indexOfObjectInMeters(joining.get())));
        ASSERT_TRUE(stream->isRunning());
    }
    EXPECT_TRUE(shown.empty()) << shown.front()->description().toStdString();
    EXPECT_TRUE(spinMainLoopUntil(readsTheSine)) << "the first meter reads on";
    delegate->removeObjectFromMetersAtIndex(0);
}

// The player's chain is built again (as a song change does) while the
// device threads render the input and the running transport: the meter
// of the input reads the sine all along.
TEST_F(StreamEndToEndTest, ThePlayersChainIsBuiltAgainWhileTheDevicesRun)
{
    enableSources(true, false, true);
    makeStream();
    auto meter = Meter::make<LevelMeter>();
    auto reading = MeterTrace::trace<LevelMeterTrace>();
    reading->setBundle(deviceBundle(QStringLiteral("stream:input")));
    reading->setMeasurement(QStringLiteral("peak"));
    reading->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
    meter->insertObject(reading, 0);
    delegate->insertObject(meter, 0);
    ASSERT_TRUE(stream->isRunning());
    auto *transport = dynamic_cast<ZEPConductorAudioProcessor *>(stream->conductor());
    ASSERT_TRUE(transport);
    transport->start();
    const auto readsTheSine = [&] {
        return std::abs(20.0 * std::log10(double(reading->floatValue())) - -20.0) <= 0.05;
    };
    ASSERT_TRUE(spinMainLoopUntil(readsTheSine));

    for (int round = 0; round < 12; ++round) {
        int changes = 0;
        ZEPErrorRef error;
        ASSERT_TRUE(stream->changePlayerChain([&] { ++changes; }, &error))
            << (error ? error->description().toStdString() : "");
        EXPECT_EQ(changes, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(stream->isRunning());
    EXPECT_TRUE(transport->isRunning());
    EXPECT_TRUE(spinMainLoopUntil(readsTheSine)) << "the input's meter reads on";
    transport->stop();
    delegate->removeObjectFromMetersAtIndex(0);
}

// A JACK server that ends takes its device away while the stream runs on
// it: the stream goes on with the default input, the virtual one, which the
// user is told of once, and takes the JACK device
// again, at its new rate, once the server is back. The device layer looks for the server
// named in JACK_DEFAULT_SERVER: a name of the test servers' pool that this
// program holds (set in its main).
TEST_F(StreamEndToEndTest, TheJACKDeviceGoesWithItsServerAndComesBackWithIt)
{
    if (MIROVAN_TEST_UNDER_TSAN)
        GTEST_SKIP() << "starting jackd forks, which the ThreadSanitizer runtime does not survive";
    const QByteArray serverName = qgetenv("JACK_DEFAULT_SERVER");
    ASSERT_TRUE(PrivateJACKServerName::isPoolName(serverName))
        << "the program holds no name of the test servers' pool: " << serverName.constData();
    PrivateJACKServer server(serverName);
    ASSERT_TRUE(server.start(48000)) << "jackd (Debian's jackd2) must run";
    const QString uid = QStringLiteral("jack:default");
    ASSERT_TRUE(spinMainLoopUntil([&] {
        const ZEPAudioDeviceRef device = ZEPAudioDevice::deviceWithUID(uid);
        return device && device->isValid();
    }));
    ASSERT_TRUE(defaults.setObject(uid, QStringLiteral("inputDeviceUID")));
    enableSources(true, false, false);
    makeStream();
    delegate->insertObject(Meter::make<LevelMeter>(), 0);
    auto *inputHead = processor<ZEPOSXHardwareAudioProcessor>("inputHardware");
    const auto onJACK = [&] { return inputHead->device() && inputHead->device()->UID() == uid; };
    ASSERT_TRUE(onJACK());
    ASSERT_TRUE(stream->isRunning());

    const QString jack = inputHead->device()->title();
    ASSERT_FALSE(jack.isEmpty());
    server.kill();
    const auto onTheVirtualInput = [&] {
        return inputHead->device() && inputHead->device()->UID() == QStringLiteral("virtual:input");
    };
    ASSERT_TRUE(spinMainLoopUntil(onTheVirtualInput)) << "the default input";
    EXPECT_TRUE(stream->isRunning());
    // What the user is shown (with the build that took the stand-in): once,
    // naming the device that went.
    const QString gone = QStringLiteral("Metering the input failed because “%1” is gone: the meters show the test "
                                        "signal of “Virtual Input” in its place until “%1” comes back.")
                             .arg(jack);
    EXPECT_EQ(shownTexts(), gone.toStdString());

    // Back at another rate, which the graph takes.
    ASSERT_TRUE(server.start(44100));
    // The device comes back first; the graph follows it to the new rate.
    const auto onJACKAt44100 = [&] {
        return onJACK() && inputHead->outputConnection() && inputHead->outputConnection()->sampleRate() == 44100.0;
    };
    EXPECT_TRUE(spinMainLoopUntil(onJACKAt44100));
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(inputHead->outputConnection()->sampleRate(), 44100.0);
    const QString back = QStringLiteral("“%1” is back: the meters show its input from now on, in place of the test "
                                        "signal of “Virtual Input”.")
                             .arg(jack);
    EXPECT_EQ(shownTexts(), (gone + QLatin1Char('\n') + back).toStdString());
    EXPECT_TRUE(shown.back()->isNotice()) << "news, not a failure";
    delegate->removeObjectFromMetersAtIndex(0);
}

// JACK chosen and saved, and no server runs when the program starts: the
// virtual input's tone stands in, which the alert tells (it would read as
// a real line-up tone, and the server is not running), and its button
// opens the input preferences. When a server starts, the meters read
// JACK, and that is told as news.
TEST_F(StreamEndToEndTest, AJACKInputMissingAtStartIsToldAndItsReturnIsNews)
{
    if (MIROVAN_TEST_UNDER_TSAN)
        GTEST_SKIP() << "starting jackd forks, which the ThreadSanitizer runtime does not survive";
    const QByteArray serverName = qgetenv("JACK_DEFAULT_SERVER");
    ASSERT_TRUE(PrivateJACKServerName::isPoolName(serverName))
        << "the program holds no name of the test servers' pool: " << serverName.constData();
    const QString uid = QStringLiteral("jack:default");
    ASSERT_FALSE(ZEPAudioDevice::deviceWithUID(uid)) << "no server runs yet";
    ASSERT_TRUE(defaults.setObject(uid, QStringLiteral("inputDeviceUID")));
    enableSources(true, false, false);
    // As the user sees the alerts: the application's presenter.
    Stream::setErrorPresenter(nullptr);
    const QString openPreferences = ZEPLocalizedString(QStringLiteral("StreamError_openAudioPreferences"));
    AlertAnswers answers([&](const QString &text) {
        return text.contains(QStringLiteral("is not running")) ? openPreferences
                                                               : ZEPLocalizedString(QStringLiteral("ZEPError_ok"));
    });
    StreamError::setPreferencesPanelOpener(
        [this](const QString &pane) { delegate->preferencesPanel().openPane(pane); });
    WarningLog log;
    makeStream();
    auto meter = Meter::make<LevelMeter>();
    auto reading = MeterTrace::trace<LevelMeterTrace>();
    reading->setBundle(deviceBundle(QStringLiteral("stream:input"))); // the input's first channel
    reading->setMeasurement(QStringLiteral("peak"));
    reading->setBallistic(delegate->lists().ballisticForIdentifier(QStringLiteral("none")));
    meter->insertObject(reading, 0);
    delegate->insertObject(meter, 0);
    ASSERT_TRUE(stream->isRunning());
    const auto decibels = [&] { return 20.0 * std::log10(double(reading->floatValue())); };

    ASSERT_TRUE(spinMainLoopUntil([&] { return answers.alerts().size() == 1; }));
    EXPECT_EQ(answers.alerts()[0].text.toStdString(),
              "Metering the input failed because “JACK” is not running: the meters show the test signal of "
              "“Virtual Input” in its place until “JACK” starts.");
    EXPECT_EQ(answers.alerts()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(log.lines().contains(answers.alerts()[0].text)) << "and in the log: " << log.text().toStdString();
    // The user's next step: the button opens where the input is chosen.
    PreferencesPanel &panel = delegate->preferencesPanel();
    ASSERT_TRUE(spinMainLoopUntil([&] { return panel.window()->isVisible(); }));
    EXPECT_EQ(panel.currentPane(), QStringLiteral("InputPreferencesPane"));
    EXPECT_TRUE(spinMainLoopUntil([&] { return std::abs(decibels() - -20.0) <= 0.05; }))
        << "the stand-in's tone: " << decibels();

    PrivateJACKServer server(serverName);
    ASSERT_TRUE(server.start(48000)) << "jackd (Debian's jackd2) must run";
    auto *inputHead = processor<ZEPOSXHardwareAudioProcessor>("inputHardware");
    ASSERT_TRUE(spinMainLoopUntil([&] { return inputHead->device() && inputHead->device()->UID() == uid; }));
    EXPECT_TRUE(stream->isRunning());
    ASSERT_TRUE(spinMainLoopUntil([&] { return answers.alerts().size() == 2; }));
    EXPECT_EQ(answers.alerts()[1].text.toStdString(), "“JACK” is back: the meters show its input from now on, in "
                                                      "place of the test signal of “Virtual Input”.");
    EXPECT_EQ(answers.alerts()[1].icon, QMessageBox::Information) << "news, not a failure";
    // JACK's capture ports carry the dummy driver's silence (what the
    // meters read of a client's signal is checked with the default set).
    EXPECT_TRUE(spinMainLoopUntil([&] { return decibels() < -90.0; })) << "reads JACK: " << decibels();
    panel.window()->hide();
    StreamError::setPreferencesPanelOpener(nullptr);
    delegate->removeObjectFromMetersAtIndex(0);
}

} // namespace
