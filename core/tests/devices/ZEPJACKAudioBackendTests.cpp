#include "support/JACKFeeder.h"
#include "support/PlaythroughStream.h"
#include "support/PrivateJACKServer.h"
#include "support/PrivateJACKServerName.h"
#include "support/SpectrumFloor.h"
#include "support/VirtualDevices.h"

#include "audio/ZEPAudioStreamRenderInfo.h"
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPJACKAudioBackend.h"
#include "devices/ZEPJACKClient.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A private jackd2 on its dummy driver under a name of the test servers'
// pool, started for every test and stopped after it.
class ZEPJACKAudioBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(serverName().isEmpty()) << "every name of the test servers' pool stayed taken";
        ASSERT_TRUE(startServer(48000)) << "jackd (Debian's jackd2) must run";
    }

    void TearDown() override { server_.stop(); }

    const QByteArray &serverName() const { return lease_.name(); }

    bool startServer(int rate, int periodFrames = 512) { return server_.start(rate, periodFrames); }
    void killServer() { server_.kill(); }

    ZEPJACKAudioBackend::Settings settings;
    PrivateJACKServerName lease_;
    PrivateJACKServer server_{lease_.name()};
};

// The connections a backend hands on for saving, as the settings keep them.
class SavedConnections
{
public:
    std::function<void(const QList<QStringList> &)> saver()
    {
        return [this](const QList<QStringList> &connections) {
            std::lock_guard lock(mutex_);
            connections_ = connections;
        };
    }
    QList<QStringList> connections() const
    {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    mutable std::mutex mutex_;
    QList<QStringList> connections_;
};

std::unique_ptr<ZEPAudioHardware> makeHardware(const QByteArray &server, const ZEPJACKAudioBackend::Settings &settings,
                                               std::function<void(const QList<QStringList> &)> save = {})
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(
        std::make_unique<ZEPJACKAudioBackend>(server, settings, std::chrono::milliseconds(50), std::move(save)));
    return std::make_unique<ZEPAudioHardware>(std::move(backends));
}

ZEPAudioObjectID deviceOf(const QByteArray &server)
{
    return ZEPAudioBackendHashedID(QStringLiteral("jack:") + QString::fromUtf8(server));
}

bool isListed(ZEPAudioHardware &hardware, ZEPAudioObjectID device)
{
    QList<ZEPAudioObjectID> devices;
    EXPECT_EQ(hardware.devices(devices), 0);
    return devices.contains(device);
}

TEST_F(ZEPJACKAudioBackendTest, RunningServerIsOneDeviceFollowingItsFormat)
{
    const auto hardware = makeHardware(serverName(), settings);
    const ZEPAudioObjectID device = deviceOf(serverName());
    ASSERT_TRUE(isListed(*hardware, device));

    QString name;
    double rate = 0.0;
    quint32 frames = 0;
    QList<quint32> inputs, outputs;
    EXPECT_EQ(hardware->name(device, name), kZEPAudioHardwareNoError);
    EXPECT_EQ(name, QStringLiteral("JACK (%1)").arg(QString::fromUtf8(serverName())));
    EXPECT_EQ(hardware->nominalSampleRate(device, rate), kZEPAudioHardwareNoError);
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(hardware->bufferFrameSize(device, kZEPAudioObjectPropertyScopeInput, frames), kZEPAudioHardwareNoError);
    EXPECT_EQ(frames, 512u);
    EXPECT_EQ(hardware->streamConfiguration(device, kZEPAudioObjectPropertyScopeInput, inputs), 0);
    EXPECT_EQ(hardware->streamConfiguration(device, kZEPAudioObjectPropertyScopeOutput, outputs), 0);
    EXPECT_EQ(inputs, QList<quint32>(2, 1u));
    EXPECT_EQ(outputs, QList<quint32>(2, 1u));
    EXPECT_EQ(hardware->setNominalSampleRate(device, 44100.0), kZEPAudioDeviceUnsupportedFormatError)
        << "the server's rate is the only one";
    ZEPAudioObjectID defaultInput = 0;
    EXPECT_EQ(hardware->defaultInputDevice(defaultInput), kZEPAudioHardwareNoError);
    EXPECT_EQ(defaultInput, device);

    JACKFeeder observer(serverName());
    ASSERT_TRUE(observer.isOpen());
    EXPECT_EQ(observer.connections("Mirovan:in_1"), QStringList{QStringLiteral("system:capture_1")});
    EXPECT_EQ(observer.connections("Mirovan:in_2"), QStringList{QStringLiteral("system:capture_2")});
}

TEST_F(ZEPJACKAudioBackendTest, SineFedIntoTheInputPortArrivesAtMinus20dBFS)
{
    settings.connections = ZEPJACKAudioBackend::InputConnections::None;
    const auto hardware = makeHardware(serverName(), settings);
    const ZEPAudioObjectID device = deviceOf(serverName());
    ASSERT_TRUE(isListed(*hardware, device));

    std::atomic<bool> measuring{false};
    std::atomic<int> blocks{0};
    std::atomic<float> peaks[2] = {0.0f, 0.0f};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                      if (!in)
                          return kZEPAudioHardwareNoError;
                      blocks.fetch_add(1);
                      if (!measuring.load())
                          return kZEPAudioHardwareNoError;
                      for (quint32 channel = 0; channel < 2; ++channel) {
                          const auto *data = static_cast<const float *>(in->mBuffers[channel].mData);
                          const quint32 frames = in->mBuffers[channel].mDataByteSize / sizeof(float);
                          float peak = peaks[channel].load();
                          for (quint32 frame = 0; frame < frames; ++frame)
                              peak = std::max(peak, std::fabs(data[frame]));
                          peaks[channel].store(peak);
                      }
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);

    JACKFeeder feeder(serverName());
    ASSERT_TRUE(feeder.isOpen());
    ASSERT_TRUE(feeder.connect("Mirovan:in_1"));
    // The connection holds from the next cycle on; measure from one after.
    ASSERT_TRUE(spinMainLoopUntil([&] { return feeder.connections("Mirovan:in_1").size() == 1; }));
    const int before = blocks.load();
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() > before + 2; }));
    measuring.store(true);
    const int start = blocks.load();
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() >= start + 20; }));
    ASSERT_EQ(hardware->removeIOProc(device, proc), kZEPAudioHardwareNoError);

    EXPECT_NEAR(20.0 * std::log10(double(peaks[0].load())), -20.0, 0.005);
    EXPECT_EQ(peaks[1].load(), 0.0f) << "the second port is connected to nothing";
}

TEST_F(ZEPJACKAudioBackendTest, ServerGoingAwayRemovesTheDeviceAndItsReturnBringsItBack)
{
    // Before the layer, which delivers its last announcements as it ends.
    std::mutex heardMutex;
    QList<ZEPAudioObjectPropertySelector> heard;
    const auto hardware = makeHardware(serverName(), settings);
    const ZEPAudioObjectID device = deviceOf(serverName());
    ASSERT_TRUE(isListed(*hardware, device));

    const auto listen = [&](ZEPAudioObjectID object, ZEPAudioObjectPropertySelector selector) {
        hardware->addPropertyListener(object, selector,
                                      [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &changed) {
                                          std::lock_guard lock(heardMutex);
                                          heard += changed;
                                      });
    };
    listen(device, kZEPAudioObjectPropertySelectorWildcard);
    listen(kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices);
    const auto heardOf = [&](ZEPAudioObjectPropertySelector selector) {
        std::lock_guard lock(heardMutex);
        return heard.count(selector);
    };

    // Running while the server goes. libjack cancels its threads
    // asynchronously as the client closes: a procedure must not be
    // cancellable, or a cancellation could land inside a lock or a noexcept
    // frame.
    std::atomic<int> blocks{0};
    std::atomic<bool> cancellable{false};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
                      int state = PTHREAD_CANCEL_DISABLE;
                      pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &state);
                      pthread_setcancelstate(state, nullptr);
                      if (state == PTHREAD_CANCEL_ENABLE)
                          cancellable.store(true);
                      blocks.fetch_add(1);
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() > 2; }));

    EXPECT_FALSE(cancellable.load());

    killServer();
    // The list changes first, then the listeners hear of it.
    ASSERT_TRUE(spinMainLoopUntil([&] { return heardOf(kZEPAudioHardwarePropertyDevices) == 1; }));
    EXPECT_FALSE(isListed(*hardware, device));
    EXPECT_EQ(heardOf(kZEPAudioDevicePropertyDeviceIsAlive), 1);
    QString name;
    EXPECT_EQ(hardware->name(device, name), kZEPAudioHardwareBadDeviceError);
    EXPECT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareBadDeviceError);

    // Back at another rate: the same device, and a rate change.
    ASSERT_TRUE(startServer(44100));
    ASSERT_TRUE(spinMainLoopUntil([&] { return heardOf(kZEPAudioHardwarePropertyDevices) == 2; }));
    EXPECT_TRUE(isListed(*hardware, device));
    EXPECT_EQ(heardOf(kZEPAudioDevicePropertyDeviceIsAlive), 2);
    EXPECT_EQ(heardOf(kZEPAudioDevicePropertyNominalSampleRate), 1);
    double rate = 0.0;
    EXPECT_EQ(hardware->nominalSampleRate(device, rate), kZEPAudioHardwareNoError);
    EXPECT_EQ(rate, 44100.0);
}

TEST_F(ZEPJACKAudioBackendTest, PortCountAndRestoredConnectionsComeFromTheSettings)
{
    settings.ports = 4;
    settings.connections = ZEPJACKAudioBackend::InputConnections::Restore;
    settings.restored = {
        {}, {QStringLiteral("system:capture_1"), QStringLiteral("gone:port")}, {QStringLiteral("system:capture_2")}};
    SavedConnections saved;
    const auto hardware = makeHardware(serverName(), settings, saved.saver());
    const ZEPAudioObjectID device = deviceOf(serverName());
    QList<quint32> inputs;
    EXPECT_EQ(hardware->streamConfiguration(device, kZEPAudioObjectPropertyScopeInput, inputs),
              kZEPAudioHardwareNoError);
    EXPECT_EQ(inputs.size(), 4);

    JACKFeeder feeder(serverName());
    ASSERT_TRUE(feeder.isOpen());
    EXPECT_TRUE(feeder.connections("Mirovan:in_1").isEmpty());
    EXPECT_EQ(feeder.connections("Mirovan:in_2"), QStringList{QStringLiteral("system:capture_1")});
    EXPECT_EQ(feeder.connections("Mirovan:in_3"), QStringList{QStringLiteral("system:capture_2")});

    // A connection the user makes is handed on for the next start.
    ASSERT_TRUE(feeder.connect("Mirovan:in_4"));
    const QList<QStringList> expected{
        {}, {QStringLiteral("system:capture_1")}, {QStringLiteral("system:capture_2")}, {QStringLiteral("feeder:out")}};
    EXPECT_TRUE(spinMainLoopUntil([&] { return saved.connections() == expected; }));
}

TEST_F(ZEPJACKAudioBackendTest, BlockSizeChangeIsAnnouncedAndXrunsAreCounted)
{
    std::mutex heardMutex;
    QList<ZEPAudioObjectPropertySelector> heard;
    auto backend = std::make_unique<ZEPJACKAudioBackend>(serverName(), settings, std::chrono::milliseconds(50));
    ZEPJACKAudioBackend *jack = backend.get();
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::move(backend));
    ZEPAudioHardware hardware(std::move(backends));
    const ZEPAudioObjectID device = deviceOf(serverName());
    hardware.addPropertyListener(device, kZEPAudioDevicePropertyBufferFrameSize,
                                 [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &changed) {
                                     std::lock_guard lock(heardMutex);
                                     heard += changed;
                                 });

    // A procedure that holds one cycle far past its deadline makes an xrun.
    std::atomic<int> blocks{0};
    std::atomic<quint32> largestBlock{0};
    std::atomic<bool> stall{false};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware.addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                      if (!in)
                          return kZEPAudioHardwareNoError;
                      largestBlock.store(
                          std::max<quint32>(largestBlock.load(), in->mBuffers[0].mDataByteSize / sizeof(float)));
                      blocks.fetch_add(1);
                      if (stall.exchange(false))
                          std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware.startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() > 2; }));
    const quint64 xruns = jack->xrunCount();
    stall.store(true);
    EXPECT_TRUE(spinMainLoopUntil([&] { return jack->xrunCount() > xruns; }));

    // The server's new block size is the device's; procedures started
    // before it still get blocks of the size they were told of.
    JACKFeeder client(serverName());
    ASSERT_TRUE(client.isOpen());
    ASSERT_TRUE(client.setBlockSize(1024));
    ASSERT_TRUE(spinMainLoopUntil([&] {
        std::lock_guard lock(heardMutex);
        return heard.contains(kZEPAudioDevicePropertyBufferFrameSize);
    }));
    quint32 frames = 0;
    EXPECT_EQ(hardware.bufferFrameSize(device, kZEPAudioObjectPropertyScopeInput, frames), kZEPAudioHardwareNoError);
    EXPECT_EQ(frames, 1024u);
    const int before = blocks.load();
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() > before + 4; }));
    EXPECT_EQ(largestBlock.load(), 512u);
    ASSERT_EQ(hardware.removeIOProc(device, proc), kZEPAudioHardwareNoError);
}

// Released, a client on a running server closes; one whose server went
// away is kept, never closed: libjack's close of it could wait for ever.
TEST_F(ZEPJACKAudioBackendTest, AClientWhoseServerWentAwayIsKeptNotClosed)
{
    std::shared_ptr<ZEPJACKClient> running = ZEPJACKClient::open(serverName(), 1, 1, {});
    ASSERT_TRUE(running);
    const std::weak_ptr<ZEPJACKClient> closed = running;
    ZEPJACKClient::release(std::move(running));
    EXPECT_TRUE(closed.expired());

    std::shared_ptr<ZEPJACKClient> client = ZEPJACKClient::open(serverName(), 1, 1, {});
    ASSERT_TRUE(client);
    killServer();
    ASSERT_TRUE(spinMainLoopUntil([&] { return client->isShutDown(); }));
    const std::weak_ptr<ZEPJACKClient> kept = client;
    ZEPJACKClient::release(std::move(client));
    EXPECT_FALSE(kept.expired());
}

// A server stopped where it is (SIGSTOP, as a debugger or a hung server
// stops it) runs no cycle and tells nothing. Once it ran none for the
// silence limit, its device goes as when a server ends, without a call
// into libjack (it would wait for the stopped server); the first cycle
// after it runs again (SIGCONT) brings the device back, with the client's
// connections. Procedures registered before are forgotten (their owners
// were told that the device went); new ones run.
TEST_F(ZEPJACKAudioBackendTest, AServerThatStopsRunningCyclesGoesAndComesBackWhenItRuns)
{
    settings.connections = ZEPJACKAudioBackend::InputConnections::None;
    ZEPJACKAudioBackend::Limits limits = ZEPJACKAudioBackend::defaultLimits();
    limits.silence = std::chrono::seconds(1);
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPJACKAudioBackend>(serverName(), settings, std::chrono::milliseconds(50),
                                                             nullptr, ZEPJACKAudioBackend::ClientOpener{}, limits));
    ZEPAudioHardware hardware(std::move(backends));
    const ZEPAudioObjectID device = deviceOf(serverName());
    ASSERT_TRUE(isListed(hardware, device));
    std::atomic<int> listChanges{0};
    hardware.addPropertyListener(
        kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices,
        [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &) { listChanges.fetch_add(1); });
    JACKFeeder feeder(serverName());
    ASSERT_TRUE(feeder.isOpen());
    ASSERT_TRUE(feeder.connect("Mirovan:in_1"));

    const auto countBlocks = [&](std::atomic<int> &blocks) {
        ZEPAudioDeviceIOProcID proc = 0;
        EXPECT_EQ(
            hardware.addIOProc(
                device,
                [&blocks](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                    if (in)
                        blocks.fetch_add(1);
                    return kZEPAudioHardwareNoError;
                },
                &proc),
            kZEPAudioHardwareNoError);
        EXPECT_EQ(hardware.startIOProc(device, proc), kZEPAudioHardwareNoError);
        return proc;
    };
    std::atomic<int> before{0};
    const ZEPAudioDeviceIOProcID earlier = countBlocks(before);
    ASSERT_TRUE(spinMainLoopUntil([&] { return before.load() > 2; }));

    // Resumed before the feeder closes, whatever happens: its close waits for the server.
    const auto resumeOnExit = qScopeGuard([this] { server_.resume(); });
    server_.freeze();
    ASSERT_TRUE(spinMainLoopUntil([&] { return listChanges.load() == 1; })) << "told as gone";
    EXPECT_FALSE(isListed(hardware, device));
    QStringList unreachable;
    EXPECT_EQ(hardware.unreachableDevices(unreachable), kZEPAudioHardwareNoError);
    EXPECT_TRUE(unreachable.isEmpty()) << "gone, not a library that does not answer";
    const int blocksWhileStopped = before.load();

    server_.resume();
    ASSERT_TRUE(spinMainLoopUntil([&] { return listChanges.load() == 2; })) << "told as back";
    EXPECT_TRUE(isListed(hardware, device));
    EXPECT_EQ(hardware.startIOProc(device, earlier), kZEPAudioHardwareIllegalOperationError) << "forgotten";
    std::atomic<int> after{0};
    const ZEPAudioDeviceIOProcID later = countBlocks(after);
    ASSERT_TRUE(spinMainLoopUntil([&] { return after.load() > 2; })) << "the device runs again";
    EXPECT_EQ(before.load(), blocksWhileStopped) << "a forgotten procedure never runs";
    EXPECT_EQ(feeder.connections("Mirovan:in_1"), QStringList{QStringLiteral("feeder:out")});
    EXPECT_EQ(hardware.removeIOProc(device, later), kZEPAudioHardwareNoError);
}

// The ports connected while the server ran (by a patchbay: to a client of
// the test and to the server's own system ports, inputs and outputs) are
// connected again when it comes back, the client that feeds the input
// killed with it and started again after the program's: its signal
// arrives again.
TEST_F(ZEPJACKAudioBackendTest, TheServersReturnBringsBackThePortsConnections)
{
    settings.connections = ZEPJACKAudioBackend::InputConnections::None;
    SavedConnections saved;
    const auto hardware = makeHardware(serverName(), settings, saved.saver());
    const ZEPAudioObjectID device = deviceOf(serverName());
    ASSERT_TRUE(isListed(*hardware, device));
    std::atomic<int> listChanges{0};
    hardware->addPropertyListener(
        kZEPAudioObjectSystemObject, kZEPAudioHardwarePropertyDevices,
        [&](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &) { listChanges.fetch_add(1); });

    const std::map<QString, QStringList> patched{
        {QStringLiteral("Mirovan:in_1"), {QStringLiteral("feeder:out")}},
        {QStringLiteral("Mirovan:in_2"), {QStringLiteral("system:capture_2")}},
        {QStringLiteral("Mirovan:out_1"), {QStringLiteral("system:playback_1")}},
        {QStringLiteral("Mirovan:out_2"), {}},
    };
    const auto connectionsSeenBy = [&](const JACKFeeder &observer) {
        std::map<QString, QStringList> seen;
        for (const auto &[port, peers] : patched)
            seen[port] = observer.connections(port.toUtf8().constData());
        return seen;
    };
    auto feeder = std::make_unique<JACKFeeder>(serverName());
    ASSERT_TRUE(feeder->isOpen());
    ASSERT_TRUE(feeder->link("Mirovan:out_1", "system:playback_1"));
    ASSERT_TRUE(feeder->connect("Mirovan:in_1"));
    ASSERT_TRUE(feeder->link("system:capture_2", "Mirovan:in_2"));
    ASSERT_EQ(connectionsSeenBy(*feeder), patched);
    // The program has seen them all once the last is handed on for saving.
    ASSERT_TRUE(
        spinMainLoopUntil([&] { return saved.connections().value(1) == patched.at(QStringLiteral("Mirovan:in_2")); }));

    // The feeder goes with the server, as a desktop's clients go with PipeWire.
    killServer();
    ASSERT_TRUE(spinMainLoopUntil([&] { return listChanges.load() == 1 && feeder->serverWentAway(); }))
        << "told as gone";
    ASSERT_TRUE(startServer(48000));
    ASSERT_TRUE(spinMainLoopUntil([&] { return listChanges.load() == 2; })) << "told as back";
    feeder = std::make_unique<JACKFeeder>(serverName());
    ASSERT_TRUE(feeder->isOpen());
    EXPECT_TRUE(spinMainLoopUntil([&] { return connectionsSeenBy(*feeder) == patched; }))
        << "the connections of before are back";

    std::atomic<int> blocks{0};
    std::atomic<float> peak{0.0f};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  device,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                      // The first blocks may hold the cycle the connection came in.
                      if (blocks.fetch_add(1) < 2)
                          return kZEPAudioHardwareNoError;
                      const auto *data = static_cast<const float *>(in->mBuffers[0].mData);
                      const quint32 frames = in->mBuffers[0].mDataByteSize / sizeof(float);
                      float loudest = peak.load();
                      for (quint32 frame = 0; frame < frames; ++frame)
                          loudest = std::max(loudest, std::fabs(data[frame]));
                      peak.store(loudest);
                      return kZEPAudioHardwareNoError;
                  },
                  &proc, kZEPAudioDeviceIOProcUsesInput),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(device, proc), kZEPAudioHardwareNoError);
    ASSERT_TRUE(spinMainLoopUntil([&] { return blocks.load() >= 22; }));
    ASSERT_EQ(hardware->removeIOProc(device, proc), kZEPAudioHardwareNoError);
    EXPECT_NEAR(20.0 * std::log10(double(peak.load())), -20.0, 0.005) << "the feeder's sine arrives again";
}

namespace {

ZEPAudioObjectID deviceWithUID(ZEPAudioHardware &hardware, const QString &uid)
{
    QList<ZEPAudioObjectID> devices;
    EXPECT_EQ(hardware.devices(devices), kZEPAudioHardwareNoError);
    for (ZEPAudioObjectID device : devices) {
        QString found;
        if (hardware.uid(device, found) == kZEPAudioHardwareNoError && found == uid)
            return device;
    }
    return kZEPAudioObjectUnknown;
}

// Channel 0 of every block the virtual output rendered from the
// playthrough, kept by the render thread for the test to read once it has
// enough (nothing allocates on the way).
struct HeardFrames
{
    explicit HeardFrames(std::size_t capacity) : frames(capacity) {}
    std::vector<float> frames;
    std::atomic<std::size_t> count{0};
};

// Copies a device's block into a list the playthrough takes.
void copyBlock(const AudioBufferList &from, ZEPAudioBufferList &into)
{
    const quint32 frames = from.mBuffers[0].mDataByteSize / sizeof(float);
    (void)into.setFrames(std::min<quint64>(frames, into.frameCapacity()));
    for (quint32 channel = 0; channel < from.mNumberBuffers && channel < into.numberOfChannels(); ++channel)
        std::memcpy(into.channel(channel), from.mBuffers[channel].mData, into.frames() * sizeof(float));
}

// JACK's 256-frame blocks carried by a playthrough to the virtual output,
// which renders 512-frame blocks on its own clock (the host's, which the
// dummy driver's drifts against), as when JACK is the input and the output
// another device: heads on devices of those blocks (never started) give
// the playthrough its latency; the test's procedures carry the blocks, and
// channel 0 of every rendered block is kept for the test to read once it
// has `frames` (nothing allocates on the way). A virtual output of another
// rate than the server's renders as many frames more or fewer a second:
// a clock that drifts against the server's by as much.
class JACKInputOnTheVirtualOutput
{
public:
    JACKInputOnTheVirtualOutput(const QByteArray &server, ZEPJACKAudioBackend::Settings settings, std::size_t frames,
                                double outputRate = 48000.0)
        : heard_(frames)
    {
        EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream_, "input")->setDevice(inputShape_.device()));
        EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream_, "output")->setDevice(outputShape_.device()));
        EXPECT_TRUE(stream_->initialize());
        through_ = processorIn<ZEPAudioPlaythrough>(*stream_, "playthrough");
        through_->setEnabled(true);
        settings.connections = ZEPJACKAudioBackend::InputConnections::None;
        auto backend = std::make_unique<ZEPJACKAudioBackend>(server, settings, std::chrono::milliseconds(50));
        jack_ = backend.get();
        auto virtualDevices = std::make_unique<ZEPVirtualAudioBackend>();
        ZEPVirtualAudioBackend::Configuration drifting = virtualDeviceConfiguration("test:drifting-output", 0, 2, 512);
        drifting.sampleRate = outputRate;
        virtualDevices->addDevice(drifting);
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::move(virtualDevices));
        backends.push_back(std::move(backend));
        hardware_ = std::make_unique<ZEPAudioHardware>(std::move(backends));
        input_ = deviceOf(server);
        output_ = deviceWithUID(*hardware_, outputRate == 48000.0 ? QStringLiteral("virtual:output")
                                                                  : QStringLiteral("test:drifting-output"));
    }

    ~JACKInputOnTheVirtualOutput() { stop(); }

    bool isReady() { return isListed(*hardware_, input_) && output_ != kZEPAudioObjectUnknown; }
    ZEPAudioPlaythrough &playthrough() const { return *through_; }
    ZEPJACKAudioBackend &jack() const { return *jack_; }
    const std::vector<float> &heard() const { return heard_.frames; }

    bool start()
    {
        return hardware_->addIOProc(
                   input_,
                   [this](auto, const ZEPAudioTimeStamp &now, const AudioBufferList *in, AudioBufferList *) {
                       return store(now, in);
                   },
                   &store_)
                   == kZEPAudioHardwareNoError
               && hardware_->addIOProc(
                      output_,
                      [this](auto, const ZEPAudioTimeStamp &now, const AudioBufferList *, AudioBufferList *out) {
                          return render(now, out);
                      },
                      &render_)
                      == kZEPAudioHardwareNoError
               && hardware_->startIOProc(input_, store_) == kZEPAudioHardwareNoError
               && hardware_->startIOProc(output_, render_) == kZEPAudioHardwareNoError;
    }

    void stop()
    {
        if (render_) {
            EXPECT_EQ(hardware_->removeIOProc(output_, std::exchange(render_, 0)), kZEPAudioHardwareNoError);
        }
        if (store_) {
            EXPECT_EQ(hardware_->removeIOProc(input_, std::exchange(store_, 0)), kZEPAudioHardwareNoError);
        }
    }

    std::size_t heardFrames() const { return heard_.count.load(std::memory_order_acquire); }
    bool heardUntil(std::size_t frames) const
    {
        return spinMainLoopUntil([&] { return heardFrames() >= frames; });
    }

private:
    ZEPAudioStatus store(const ZEPAudioTimeStamp &now, const AudioBufferList *in)
    {
        if (!in)
            return kZEPAudioHardwareNoError;
        copyBlock(*in, *inputBlock_);
        inputInfo_.setSampleTime(qint64(now.mSampleTime));
        through_->input(*inputBlock_, *through_->inputBus(), inputInfo_);
        return kZEPAudioHardwareNoError;
    }

    ZEPAudioStatus render(const ZEPAudioTimeStamp &now, AudioBufferList *out)
    {
        if (!out)
            return kZEPAudioHardwareNoError;
        copyBlock(*out, *renderBlock_);
        renderInfo_.setSampleTime(qint64(now.mSampleTime));
        through_->render(*renderBlock_, *through_->outputBus(), renderInfo_);
        const std::size_t count = heard_.count.load(std::memory_order_relaxed);
        const std::size_t frames = std::min<std::size_t>(renderBlock_->frames(), heard_.frames.size() - count);
        std::copy_n(renderBlock_->channel(0), frames, heard_.frames.begin() + std::ptrdiff_t(count));
        heard_.count.store(count + frames, std::memory_order_release);
        return kZEPAudioHardwareNoError;
    }

    ScopedVirtualAudioDevice inputShape_{virtualDeviceConfiguration("test:jack-input-shape", 2, 0, 256)};
    ScopedVirtualAudioDevice outputShape_{virtualDeviceConfiguration("test:virtual-output-shape", 0, 2, 512)};
    std::shared_ptr<ZEPAudioStream> stream_ =
        playthroughStream("ZEPHardwareAudioProcessor", {}, "ZEPHardwareAudioProcessor", {});
    ZEPAudioPlaythrough *through_ = nullptr;
    const std::shared_ptr<ZEPAudioBufferList> inputBlock_ = ZEPAudioBufferList::create(2, 256);
    const std::shared_ptr<ZEPAudioBufferList> renderBlock_ = ZEPAudioBufferList::create(2, 512);
    ZEPAudioStreamRenderInfo inputInfo_, renderInfo_;
    HeardFrames heard_;
    ZEPJACKAudioBackend *jack_ = nullptr;
    std::unique_ptr<ZEPAudioHardware> hardware_;
    ZEPAudioObjectID input_ = 0, output_ = 0;
    ZEPAudioDeviceIOProcID store_ = 0, render_ = 0;
};

constexpr std::size_t second = 48000;

} // namespace

// Every frame of the ramp a client of the test plays into the JACK input
// port reaches the virtual output's reader, in a row (read a little faster
// or slower as the clocks drift, never a frame dropped or repeated), with
// no input lost. Cycles the client misses are a gap in time: as many
// frames of silence, told as lost input, after which the ramp goes on
// where its frames belong rather than shifted for good.
TEST_F(ZEPJACKAudioBackendTest, JACKInputReachesAnotherDevicesRenderWholeAndMissedCyclesAreAGap)
{
    ASSERT_TRUE(startServer(48000, 256));
    JACKInputOnTheVirtualOutput path(serverName(), settings, 5 * second);
    ASSERT_TRUE(path.isReady());
    JACKFeeder ramp(serverName(), JACKFeeder::Signal::Ramp);
    ASSERT_TRUE(ramp.isOpen());
    ASSERT_TRUE(ramp.connect("Mirovan:in_1"));
    ASSERT_TRUE(path.start());

    // A second to settle: the ramp's connection takes hold, the reader is placed.
    ASSERT_TRUE(path.heardUntil(second));
    const std::size_t steadyFrom = path.heardFrames();
    const quint64 lostBefore = path.playthrough().lostInput().lostFramesSoFar();
    const quint64 xrunsBefore = path.jack().xrunCount();
    ASSERT_TRUE(path.heardUntil(steadyFrom + 2 * second));
    const std::size_t missedFrom = path.heardFrames();
    const quint64 lostSteady = path.playthrough().lostInput().lostFramesSoFar();
    path.jack().missCycles(2);
    ASSERT_TRUE(path.heardUntil(path.heard().size()));
    // A loaded machine can make a client miss its cycle (an xrun): those
    // frames are truly lost, and such a run cannot show the frames whole.
    const bool xrun = path.jack().xrunCount() != xrunsBefore;
    path.stop();
    if (xrun)
        GTEST_SKIP() << "the server reported an xrun while the ramp was heard";

    EXPECT_EQ(lostSteady, lostBefore) << "no input lost in steady state";
    // The ramp in a row, but for one gap of the missed cycles' frames,
    // after which it goes on where it belongs.
    const std::vector<float> &heard = path.heard();
    std::size_t gaps = 0, gapFrames = 0, silentRun = 0;
    float last = heard[steadyFrom];
    ASSERT_NE(last, 0.0f);
    for (std::size_t n = steadyFrom + 1; n < heard.size(); ++n) {
        const float value = heard[n];
        if (value == 0.0f) {
            ASSERT_GE(n, missedFrom) << "silence in steady state at frame " << n;
            gaps += silentRun == 0 ? 1 : 0;
            ++gapFrames;
            ++silentRun;
            continue;
        }
        // Frames of silence stand for as many of the ramp.
        const float expected = last + 1.0f + float(silentRun);
        if (silentRun == 0) {
            ASSERT_NEAR(value, expected, 0.3f) << "frame " << n << " after " << last;
        } else {
            ASSERT_LE(std::abs(value - expected), 1.0f)
                << "frame " << n << " after " << last << ", " << silentRun << " silent";
        }
        last = value;
        silentRun = 0;
    }
    EXPECT_EQ(gaps, 1u);
    EXPECT_EQ(gapFrames, 2u * 256u) << "the missed cycles' frames, once";
    EXPECT_EQ(path.playthrough().lostInput().lostFramesSoFar(), lostSteady + 2 * 256) << "told as lost";
}

// The -20 dBFS 1 kHz sine a client plays into both JACK input ports,
// rendered on the virtual output, reads at its level, and away from the
// tone its spectrum is clean: no bin more than 20 Hz from the tone within
// 95 dB of it, with the output's clock the host's (which keeps the
// server's pace: the frames are copied as they are, and the floor is the
// window's side lobes near -140 dBFS), or a thousandth fast or slow
// against the server's (a frame dropped or repeated where the clocks meet
// would spread a floor near -54 dBFS).
TEST_F(ZEPJACKAudioBackendTest, JACKInputOnAnotherDevicesRenderKeepsASinesSpectrumClean)
{
    ASSERT_TRUE(startServer(48000, 256));
    for (const double outputRate : {48000.0, 48048.0, 47952.0}) {
        JACKInputOnTheVirtualOutput path(serverName(), settings, 12 * second, outputRate);
        ASSERT_TRUE(path.isReady()) << outputRate;
        JACKFeeder sine(serverName());
        ASSERT_TRUE(sine.isOpen() && sine.connect("Mirovan:in_1") && sine.connect("Mirovan:in_2"));
        ASSERT_TRUE(path.start());
        ASSERT_TRUE(path.heardUntil(2 * second));
        const quint64 lostSettled = path.playthrough().lostInput().lostFramesSoFar();
        ASSERT_TRUE(path.heardUntil(path.heard().size()));
        path.stop();

        const SpectrumAroundTone spectrum = spectrumAroundTone(path.heard(), 48000.0, JACKFeeder::frequency, 20.0);
        EXPECT_NEAR(spectrum.toneDecibels, -20.0, 0.05) << outputRate;
        EXPECT_LT(spectrum.floorDecibels, -115.0) << outputRate << ": at " << spectrum.floorHertz << " Hz";
        if (sine.xruns() == 0) {
            EXPECT_EQ(path.playthrough().lostInput().lostFramesSoFar(), lostSettled) << outputRate << ": no input lost";
        }
    }
}

// jackd keeps its servers in a table shared by the whole machine
// (/dev/shm/jack-shm-registry), each entry named "jack-UID:NAME:" with the
// server's process. A killed server's entry stays behind; once its process
// number goes to another process, every later jackd under the name refuses
// to start ("already active"). Stopping the test's server clears it.
TEST_F(ZEPJACKAudioBackendTest, AKilledServerLeavesNoEntryInJackdsTableOnceStopped)
{
    const QByteArray entry = "jack-" + QByteArray::number(::getuid()) + ":" + serverName() + ":";
    const auto registered = [&entry] {
        QFile table(QStringLiteral("/dev/shm/jack-shm-registry"));
        return table.open(QIODevice::ReadOnly) && table.readAll().contains(entry);
    };
    ASSERT_TRUE(registered());
    killServer();
    ASSERT_TRUE(registered()) << "jackd no longer leaves a killed server's entry";
    server_.stop();
    EXPECT_FALSE(registered());
    EXPECT_FALSE(server_.isRunning());
    // And a server under the name starts again.
    EXPECT_TRUE(startServer(48000));
}

TEST(ZEPJACKAudioBackend, SettingsFromUserDefaultsFallBackOnBadValues)
{
    ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    const QString ports = QStringLiteral("JACK Ports"), connections = QStringLiteral("JACK Input Connections"),
                  restored = QStringLiteral("JACK Connections");
    using Connections = ZEPJACKAudioBackend::InputConnections;
    const struct
    {
        QVariant ports;
        QVariant connections;
        quint32 expectedPorts;
        Connections expectedConnections;
    } cases[] = {
        {QVariant(), QVariant(), 2, Connections::SystemCapture},
        {4, QStringLiteral("None"), 4, Connections::None},
        {64, QStringLiteral("Restore"), 64, Connections::Restore},
        {65, QStringLiteral("System Capture"), 2, Connections::SystemCapture},
        {0, QStringLiteral("restore"), 2, Connections::SystemCapture},
        {-3, 7, 2, Connections::SystemCapture},
        {QStringLiteral("many"), QVariant(), 2, Connections::SystemCapture},
    };
    for (const auto &entry : cases) {
        EXPECT_TRUE(defaults.setObject(entry.ports, ports));
        EXPECT_TRUE(defaults.setObject(entry.connections, connections));
        const ZEPJACKAudioBackend::Settings settings = ZEPJACKAudioBackend::settingsFromUserDefaults();
        EXPECT_EQ(settings.ports, entry.expectedPorts) << entry.ports.toString().toStdString();
        EXPECT_EQ(settings.connections, entry.expectedConnections) << entry.connections.toString().toStdString();
    }

    // What was saved comes back, at most one list per possible port.
    QList<QStringList> many(100, QStringList{QStringLiteral("system:capture_1")});
    many[1] = {QStringLiteral("player:out_1"), QStringLiteral("player:out_2")};
    ZEPJACKAudioBackend::saveConnectionsToUserDefaults(many);
    const QList<QStringList> back = ZEPJACKAudioBackend::settingsFromUserDefaults().restored;
    EXPECT_EQ(back, many.mid(0, qsizetype(ZEPJACKAudioBackend::maximumPorts)));

    for (const QString &key : {ports, connections, restored})
        defaults.removeObjectForKey(key);
}

// Settings edited by hand into another kind ("JACK Ports" a text, "JACK
// Connections" a number) are taken out when the backend reads them: the
// defaults are used, and the user is told once, by the settings' names.
TEST(ZEPJACKAudioBackend, SettingsOfAnotherKindAreToldOnceAndTakenOut)
{
    ZEPUserDefaults &defaults = ZEPUserDefaults::standardUserDefaults();
    const QString ports = QStringLiteral("JACK Ports"), restored = QStringLiteral("JACK Connections");
    QStringList alerts;
    ZEPError::setPresenter([&alerts](const ZEPErrorRef &error) { alerts.append(error->localizedDescription()); });
    EXPECT_TRUE(defaults.setObject(QStringLiteral("two"), ports));
    EXPECT_TRUE(defaults.setObject(qint64(5), restored));
    const ZEPJACKAudioBackend::Settings settings = ZEPJACKAudioBackend::settingsFromUserDefaults();
    EXPECT_EQ(settings.ports, 2u);
    EXPECT_TRUE(settings.restored.isEmpty());
    EXPECT_EQ(defaults.objectForKey(ports), QVariant(qint64(2))) << "the default, no longer the text";
    EXPECT_FALSE(defaults.objectForKey(restored).isValid());
    (void)ZEPJACKAudioBackend::settingsFromUserDefaults(); // read again: nothing more to tell
    for (int i = 0; i < 2; ++i) // the report, then its alert
        ASSERT_TRUE(waitForPostedEvents());
    ZEPError::setPresenter(nullptr);
    ASSERT_EQ(alerts.size(), 1) << alerts.join('\n').toStdString();
    EXPECT_TRUE(
        alerts[0].contains(QStringLiteral("the stored JACK Ports “two” is not valid, so the default is used: 2")))
        << alerts[0].toStdString();
    EXPECT_TRUE(alerts[0].contains(QStringLiteral("the stored JACK Connections “5” is not valid")))
        << alerts[0].toStdString();
}

// The test servers' names: no two leases hold one, whether they live in
// one program or in two (the lock belongs to each opened lock file, so two
// leases in one program meet as two programs do), there are no more
// leases than the pool has names, and a name comes free when its lease
// goes. Other programs may hold names meanwhile. No server runs under a
// name outside the pool.
TEST(ZEPJACKAudioBackend, TestServersHoldDistinctNamesOfTheirPool)
{
    std::vector<std::unique_ptr<PrivateJACKServerName>> leases;
    leases.push_back(std::make_unique<PrivateJACKServerName>());
    ASSERT_FALSE(leases.front()->name().isEmpty());
    for (;;) {
        auto next = std::make_unique<PrivateJACKServerName>(std::chrono::milliseconds(0));
        if (next->name().isEmpty())
            break;
        leases.push_back(std::move(next));
        ASSERT_LE(leases.size(), std::size_t(PrivateJACKServerName::poolSize));
    }
    std::set<QByteArray> names;
    for (const auto &lease : leases) {
        EXPECT_TRUE(names.insert(lease->name()).second) << lease->name().constData() << " held twice";
        EXPECT_TRUE(PrivateJACKServerName::isPoolName(lease->name())) << lease->name().constData();
    }

    names.erase(leases.back()->name());
    leases.pop_back();
    const PrivateJACKServerName next;
    EXPECT_FALSE(next.name().isEmpty()) << "a released name comes free";
    EXPECT_EQ(names.count(next.name()), 0u) << "not one still held";

    for (const QByteArray &outside : {QByteArray(), QByteArray("mirovan-test-4"), QByteArray("default")})
        EXPECT_FALSE(PrivateJACKServer(outside).start(48000)) << outside.constData();
}

} // namespace
