#include "devices/ZEPALSAAudioBackend.h"
#include "devices/ZEPAudioHardware.h"
#include "support/EventLoopWait.h"
#include "support/PrivatePipeWire.h"
#include "support/TestToolSpawn.h"

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

constexpr double serverRate = 48000.0;
// The frames the rate is read over: seconds of them, so that a cycle more
// or less counts for little.
constexpr quint64 measuredFrames = quint64(4 * serverRate);
// A device the server takes a fraction of each cycle from runs at half its
// rate or less; this bound holds on a loaded machine.
constexpr double rateTolerance = 0.15;

// Makes the private server's graph run cycles of `quantum` frames, as a
// player asking for a long latency, or a user's setting, makes it.
void forceQuantum(int quantum)
{
    const TestTool::SpawnResult forced =
        TestTool::spawnAndWait(QStandardPaths::findExecutable(QStringLiteral("pw-metadata")),
                               {QStringLiteral("-n"), QStringLiteral("settings"), QStringLiteral("0"),
                                QStringLiteral("clock.force-quantum"), QString::number(quantum)},
                               {});
    ASSERT_EQ(forced.exitCode, 0) << forced.standardError.toStdString();
}

// Frames through a procedure of `use` per second of the test's clock, read
// over `measuredFrames` once the device runs.
double measuredRate(ZEPAudioHardware &hardware, ZEPAudioObjectID device, ZEPAudioDeviceIOProcUse use)
{
    std::atomic<quint64> frames{0};
    ZEPAudioDeviceIOProcID proc = 0;
    const auto count = [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in,
                           AudioBufferList *out) {
        const AudioBufferList *buffers = use == kZEPAudioDeviceIOProcUsesInput ? in : out;
        if (buffers && buffers->mNumberBuffers > 0)
            frames.fetch_add(buffers->mBuffers[0].mDataByteSize / sizeof(float));
        return kZEPAudioHardwareNoError;
    };
    EXPECT_EQ(hardware.addIOProc(device, count, &proc, use), kZEPAudioHardwareNoError);
    EXPECT_EQ(hardware.startIOProc(device, proc), kZEPAudioHardwareNoError);
    // Past the start and the ring's first filling.
    EXPECT_TRUE(spinMainLoopUntil([&] { return frames.load() >= quint64(serverRate / 2); }));
    const quint64 first = frames.load();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(spinMainLoopUntil([&] { return frames.load() >= first + measuredFrames; }));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
    const quint64 last = frames.load();
    EXPECT_EQ(hardware.removeIOProc(device, proc), kZEPAudioHardwareNoError);
    return double(last - first) / elapsed.count();
}

// A device of a sound server whose graph runs cycles longer than our block
// runs at the server's rate in both directions, up to the longest cycle
// PipeWire runs by default, and tells the frames it queues ahead.
TEST(ZEPALSABufferSizingTest, AServerWithLongCyclesIsServedAtItsRate)
{
    PrivatePipeWire pipeWire;
    if (!pipeWire.canRun())
        GTEST_SKIP() << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.start()) << pipeWire.whyNot().toStdString();
    ASSERT_TRUE(pipeWire.playTone());

    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPALSAAudioBackend>(QStringList{QStringLiteral("pipewire")}, false));
    ZEPAudioHardware hardware(std::move(backends));
    QList<ZEPAudioObjectID> devices;
    ASSERT_EQ(hardware.devices(devices), kZEPAudioHardwareNoError);
    ASSERT_EQ(devices.size(), 1) << "ALSA's \"pipewire\" PCM reaches the server";
    const ZEPAudioObjectID device = devices.first();

    // Four blocks a cycle, and the longest cycle.
    for (const int quantum : {2048, 8192}) {
        SCOPED_TRACE(testing::Message() << "cycles of " << quantum << " frames");
        forceQuantum(quantum);
        for (const auto &[what, use] : {std::pair{"played", kZEPAudioDeviceIOProcUsesOutput},
                                        std::pair{"recorded", kZEPAudioDeviceIOProcUsesInput}}) {
            SCOPED_TRACE(what);
            EXPECT_NEAR(measuredRate(hardware, device, use), serverRate, serverRate * rateTolerance)
                << "frames a second through the procedure";
        }
    }
    // The server takes a whole cycle from what is queued ahead of the
    // block being written: the playthrough is told that much.
    quint32 safety = 0;
    EXPECT_EQ(hardware.safetyOffset(device, kZEPAudioObjectPropertyScopeOutput, safety), kZEPAudioHardwareNoError);
    EXPECT_GE(safety, 8192u);
}

} // namespace
