#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioHardware.h"
#include "support/EventLoopWait.h"
#include "support/PrivatePipeWire.h"
#include "support/ProcessUsage.h"
#include "support/TestToolSpawn.h"
#include "support/WarningLog.h"

#include <gtest/gtest.h>

#include <future>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The -20 dBFS sine PrivatePipeWire plays: its samples peak at 0.1.
constexpr float alsaPipeWireTonePeak = 0.1f;

// The ALSA PCM "pipewire" and another PCM of the same server as the
// devices of a layer; what the first one's input procedure reads (the peak
// of the last block and the frames so far), and whether the other one was
// listed when the first one was told to come or go.
class ZEPALSAPipeWireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pipeWire.canRun())
            GTEST_SKIP() << pipeWire.whyNot().toStdString();
        ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
        ASSERT_TRUE(pipeWire.playTone());
        auto made = std::make_unique<ZEPALSAAudioBackend>(
            QStringList{QStringLiteral("pipewire"), QStringLiteral("pipewire:ROLE=Music")}, false);
        backend = made.get();
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::move(made));
        hardware = std::make_unique<ZEPAudioHardware>(std::move(backends));
        hardware->addPropertyListener(device, kZEPAudioDevicePropertyDeviceIsAlive,
                                      [this](ZEPAudioObjectID, const QList<ZEPAudioObjectPropertySelector> &) {
                                          siblingListedWhenTold.store(isListed(sibling));
                                          aliveChanges.fetch_add(1);
                                      });
    }

    void TearDown() override
    {
        if (hardware)
            hardware->stop();
    }

    bool isListed(ZEPAudioObjectID which) const
    {
        QList<ZEPAudioObjectID> devices;
        return hardware->devices(devices) == kZEPAudioHardwareNoError && devices.contains(which);
    }
    bool isListed() const { return isListed(device); }

    // Reads the device's input from now on; false when it does not start.
    bool startReading()
    {
        peak.store(0.0f);
        ZEPAudioDeviceIOProcID &proc = reading;
        const auto read = [this](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *input,
                                 AudioBufferList *) -> ZEPAudioStatus {
            if (!input || input->mNumberBuffers == 0)
                return kZEPAudioHardwareNoError;
            const AudioBuffer &buffer = input->mBuffers[0];
            const auto *samples = static_cast<const float *>(buffer.mData);
            const std::size_t count = buffer.mDataByteSize / sizeof(float);
            float blockPeak = 0.0f;
            for (std::size_t index = 0; index < count; ++index)
                blockPeak = std::max(blockPeak, std::abs(samples[index]));
            peak.store(blockPeak);
            frames.fetch_add(count);
            return kZEPAudioHardwareNoError;
        };
        return hardware->addIOProc(device, read, &proc) == kZEPAudioHardwareNoError
               && hardware->startIOProc(device, proc) == kZEPAudioHardwareNoError;
    }

    bool readsTheTone() const { return std::abs(peak.load() - alsaPipeWireTonePeak) < 0.001f; }

    PrivatePipeWire pipeWire;
    ZEPALSAAudioBackend *backend = nullptr;
    std::unique_ptr<ZEPAudioHardware> hardware;
    const ZEPAudioObjectID device = ZEPALSAAudioBackend::hashedID(QStringLiteral("alsa:pcm:pipewire"));
    const ZEPAudioObjectID sibling = ZEPALSAAudioBackend::hashedID(QStringLiteral("alsa:pcm:pipewire:ROLE=Music"));
    std::atomic<int> aliveChanges{0};
    std::atomic<bool> siblingListedWhenTold{false};
    std::atomic<float> peak{0.0f};
    std::atomic<quint64> frames{0};
    ZEPAudioDeviceIOProcID reading = 0;
};

} // namespace

// PipeWire stops answering (frozen, as under a debugger or a hung server)
// under a running input: stopping the input, as Quit does, lets the thread
// held in the server's call go instead of waiting for it for good; once
// the server runs again that thread ends on its own.
TEST_F(ZEPALSAPipeWireTest, StoppingAnInputWhoseServerIsFrozenDoesNotWaitOnIt)
{
    ASSERT_TRUE(startReading());
    ASSERT_TRUE(spinMainLoopUntil([&] { return readsTheTone(); })) << "peak " << peak.load();
    pipeWire.freeze();
    auto stopped = std::async(std::launch::async, [&] { return hardware->stopIOProc(device, reading); });
    const bool ended = stopped.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    pipeWire.resume();
    EXPECT_TRUE(ended) << "stopping the input waited on the frozen server";
    EXPECT_EQ(stopped.get(), kZEPAudioHardwareNoError);
}

// PipeWire dies under a running input of its PCM: the device is told gone
// after a few recoveries, as a JACK server that ends is, and the log says
// so; the server's idle PCM is gone by then too, so no device that cannot
// start is offered in its place. While they are gone nothing runs (the
// process's CPU time and memory stay flat, no recovery is tried).
// PipeWire starts again and both come back together with the same
// identifiers, and the tone is read from the device again.
TEST_F(ZEPALSAPipeWireTest, ADeviceWhoseServerDiesGoesQuietlyAndComesBackWithIt)
{
    WarningLog log;
    ASSERT_TRUE(isListed());
    ASSERT_TRUE(startReading());
    ASSERT_TRUE(spinMainLoopUntil([&] { return readsTheTone(); })) << "peak " << peak.load();

    const quint64 recoveriesBefore = backend->recoveries();
    const int aliveBefore = aliveChanges.load();
    pipeWire.kill();
    ASSERT_TRUE(spinMainLoopUntil([&] { return !isListed() && aliveChanges.load() > aliveBefore; }))
        << "the device was never told gone; recoveries since PipeWire ended: "
        << backend->recoveries() - recoveriesBefore;
    EXPECT_FALSE(siblingListedWhenTold.load()) << "the server's idle PCM was still offered";
    // Each direction's thread: the first recovery and the tries after it.
    const quint64 bound = 2 * (ZEPALSAAudioBackend::failingRecoveries + 1);
    EXPECT_LE(backend->recoveries() - recoveriesBefore, bound);
    EXPECT_TRUE(log.text().contains(QStringLiteral("ALSA: “pipewire” fails ("))) << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QStringLiteral("and recovering does not help; it counts as gone until it opens "
                                                   "again")))
        << log.text().toStdString();

    const quint64 recoveriesGone = backend->recoveries();
    const quint64 framesGone = frames.load();
    const ProcessUsage used = ProcessUsage::over(std::chrono::seconds(2));
    // A spinning thread takes most of a core, and a queue that grows by
    // every try grows by megabytes a second; a device that waits, next to
    // nothing.
    EXPECT_LT(used.cpuSeconds, 0.3) << "CPU seconds over two seconds while the device is gone";
    EXPECT_LT(used.residentBytes, qint64(4) << 20) << "resident memory grew while the device is gone";
    EXPECT_EQ(backend->recoveries(), recoveriesGone) << "recoveries tried while the device is gone";
    EXPECT_EQ(frames.load(), framesGone) << "input delivered by a device that is gone";
    EXPECT_FALSE(isListed());
    EXPECT_FALSE(isListed(sibling));

    const int aliveGone = aliveChanges.load();
    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.playTone());
    ASSERT_TRUE(spinMainLoopUntil([&] { return isListed() && aliveChanges.load() > aliveGone; }))
        << "the device did not come back with PipeWire";
    EXPECT_TRUE(siblingListedWhenTold.load()) << "the server's PCMs came back one by one";
    EXPECT_TRUE(log.text().contains(QStringLiteral("ALSA: “pipewire” opens again"))) << log.text().toStdString();
    ASSERT_TRUE(startReading());
    const quint64 framesBack = frames.load();
    EXPECT_TRUE(spinMainLoopUntil([&] { return frames.load() > framesBack && readsTheTone(); }))
        << "peak " << peak.load();
}

// The other PCMs of a server that went go with it when they no longer
// open, and a rescan retires idle ones that no longer open: the layer
// offers no device that cannot start, and gives them back once they open.
TEST_F(ZEPALSAPipeWireTest, IdlePCMsOfAServerThatWentGoOnRescanAndComeBack)
{
    ASSERT_TRUE(isListed());
    pipeWire.kill();
    backend->rescan();
    EXPECT_FALSE(isListed()) << "an idle PCM of a server that went is still offered";
    ZEPAudioObjectID fallback = kZEPAudioObjectUnknown;
    EXPECT_EQ(hardware->defaultInputDevice(fallback), kZEPAudioHardwareBadDeviceError);

    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.playTone());
    ASSERT_TRUE(spinMainLoopUntil([&] { return isListed(); })) << "the PCM did not come back with PipeWire";
    ASSERT_TRUE(startReading());
    EXPECT_TRUE(spinMainLoopUntil([&] { return readsTheTone(); })) << "peak " << peak.load();
}
