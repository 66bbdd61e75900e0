/*
 * Tests a virtual audio backend through the hardware layer that owns it, with procedures that fill
 * or record its blocks. The fixture tests use the manual clock, so blocks run when the test calls
 * tick() and the results can be compared sample by sample. The two clock tests leave the clock as
 * it starts and wait on atomics that their procedures set. Throughout, a procedure is added, then
 * started, and it writes into locals of its test by reference, so it has to be finished with
 * before those locals go.
 */
#include "devices/ZEPAudioHardware.h"
#include "devices/ZEPVirtualAudioBackend.h"
#include "support/EventLoopWait.h"
#include "support/TestTool.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Kind = ZEPVirtualAudioSignal::Kind;

// A layer with only the virtual devices, on the manual clock unless asked.
class ZEPVirtualAudioBackendTest : public ::testing::Test
{
protected:
    // The manual clock is set before a procedure can start. The ASSERT macros matter here: a fatal
    // failure in SetUp keeps the test body from running with a device ID that was never filled in.
    void SetUp() override
    {
        // Filled with push_back because a unique_ptr cannot be copied out of an initializer list.
        std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
        backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
        hardware = std::make_unique<ZEPAudioHardware>(std::move(backends));
        // The backend was moved into the layer, so the pointer to it has to be fetched back from
        // there.
        virtualDevices = hardware->virtualBackend();
        ASSERT_TRUE(virtualDevices->setManualClock(true));
        ASSERT_EQ(hardware->defaultOutputDevice(output), kZEPAudioHardwareNoError);
        ASSERT_EQ(hardware->defaultInputDevice(input), kZEPAudioHardwareNoError);
    }

    // Runs `blocks` ticks with a procedure on the input that keeps the
    // channel of every block; returns the samples.
    std::vector<float> captureInput(int blocks, quint32 channel = 0)
    {
        std::vector<float> samples;
        // Room for the largest block on every tick, so that appending inside the procedure does
        // not reallocate.
        samples.reserve(std::size_t(blocks) * ZEPVirtualAudioBackend::maximumBufferFrames);
        ZEPAudioDeviceIOProcID proc = 0;
        // The checks in this helper are EXPECT, since ASSERT needs a function that returns void. A
        // failure here therefore does not stop the capture.
        EXPECT_EQ(hardware->addIOProc(
                      input,
                      [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *) {
                          // Each channel has a buffer of its own, so the channel is an index into
                          // mBuffers. It must be below the device's channel count, which is not
                          // checked here.
                          const auto *data = static_cast<const float *>(in->mBuffers[channel].mData);
                          // The size is in bytes: a block of 512 frames is 2048 bytes.
                          samples.insert(samples.end(), data,
                                         data + in->mBuffers[channel].mDataByteSize / sizeof(float));
                          return kZEPAudioHardwareNoError;
                      },
                      &proc),
                  kZEPAudioHardwareNoError);
        EXPECT_EQ(hardware->startIOProc(input, proc), kZEPAudioHardwareNoError);
        for (int block = 0; block < blocks; ++block)
            virtualDevices->tick();
        // Removed while still started, without a stop first. This has to happen before the return,
        // because the procedure refers to the local samples.
        EXPECT_EQ(hardware->removeIOProc(input, proc), kZEPAudioHardwareNoError);
        return samples;
    }

    std::unique_ptr<ZEPAudioHardware> hardware;
    // Not owned: it points into the layer and is valid as long as hardware is.
    ZEPVirtualAudioBackend *virtualDevices = nullptr;
    ZEPAudioObjectID output = 0;
    ZEPAudioObjectID input = 0;
};

// Root mean square, summed in double so that long captures do not lose small terms. A sine with a
// peak of 0.1 gives about 0.0707. The input must not be empty, or the result is 0/0, which is not
// a number.
double rms(const std::vector<float> &samples)
{
    double sum = 0.0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return std::sqrt(sum / double(samples.size()));
}

TEST_F(ZEPVirtualAudioBackendTest, LoopbackReturnsWhatTheOutputPlayedOneBlockLater)
{
    ASSERT_TRUE(virtualDevices->setSignal(input, Kind::Loopback));
    // One entry per block, with the channels laid end to end in the same order on both sides, so
    // whole blocks can be compared with ==.
    std::vector<std::vector<float>> played, captured;
    ZEPAudioDeviceIOProcID outputProc = 0, inputProc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  output,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &now, const AudioBufferList *in, AudioBufferList *out) {
                      // An output-only device passes no input list; the input's procedure below
                      // checks the mirror case.
                      EXPECT_EQ(in, nullptr);
                      // Channel 1 differs from channel 0, so a swap would show.
                      std::vector<float> block;
                      for (quint32 channel = 0; channel < out->mNumberBuffers; ++channel) {
                          auto *data = static_cast<float *>(out->mBuffers[channel].mData);
                          const quint32 frames = out->mBuffers[channel].mDataByteSize / 4;
                          for (quint32 frame = 0; frame < frames; ++frame) {
                              // A ramp over sample time, so blocks differ from each other and a
                              // wrong delay would show. At sample time 512, frame 3 is 515e-6 on
                              // channel 0 and -515e-6 on the other.
                              data[frame] = float(now.mSampleTime + frame) * (channel ? -1e-6f : 1e-6f);
                              block.push_back(data[frame]);
                          }
                      }
                      played.push_back(block);
                      return kZEPAudioHardwareNoError;
                  },
                  &outputProc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->addIOProc(
                  input,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *in, AudioBufferList *out) {
                      EXPECT_EQ(out, nullptr);
                      std::vector<float> block;
                      for (quint32 channel = 0; channel < in->mNumberBuffers; ++channel) {
                          const auto *data = static_cast<const float *>(in->mBuffers[channel].mData);
                          block.insert(block.end(), data, data + in->mBuffers[channel].mDataByteSize / 4);
                      }
                      captured.push_back(block);
                      return kZEPAudioHardwareNoError;
                  },
                  &inputProc),
              kZEPAudioHardwareNoError);
    // Both are started before the first tick, so each of the four ticks is expected to run both
    // procedures once.
    ASSERT_EQ(hardware->startIOProc(output, outputProc), kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(input, inputProc), kZEPAudioHardwareNoError);
    for (int block = 0; block < 4; ++block)
        virtualDevices->tick();

    // Fatal checks, because the lines below index both vectors up to 3.
    ASSERT_EQ(played.size(), 4u);
    ASSERT_EQ(captured.size(), 4u);
    EXPECT_EQ(captured[0], std::vector<float>(captured[0].size(), 0.0f)) << "nothing was played before the first tick";
    // Exact comparison: the loopback may not scale or round. captured[1] must equal played[0], and
    // so on; played[3] would only come back on a fifth tick.
    for (std::size_t block = 1; block < 4; ++block)
        EXPECT_EQ(captured[block], played[block - 1]) << "block " << block;
}

TEST_F(ZEPVirtualAudioBackendTest, SineIsOneKilohertzAtMinusTwentyDBFS)
{
    ASSERT_TRUE(virtualDevices->setSignal(input, Kind::Sine));
    const std::vector<float> samples = captureInput(94); // 48128 frames, about one second
    ASSERT_EQ(samples.size(), 94u * 512u);
    // Cut to exactly 48000 samples, which is 1000 whole cycles of 48 samples, so no partial cycle
    // shifts the RMS.
    const std::vector<float> second(samples.begin(), samples.begin() + 48000);
    // The -20 dBFS is the peak level: 20 * log10(0.1) = -20, and the RMS of that sine is 0.1 /
    // sqrt(2), about 0.0707.
    EXPECT_NEAR(rms(second), 0.1 / std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(*std::max_element(second.begin(), second.end()), 0.1, 1e-4);
    int rising = 0;
    for (std::size_t index = 1; index < second.size(); ++index)
        rising += second[index - 1] < 0.0f && second[index] >= 0.0f ? 1 : 0;
    // One off is allowed for the ends of the capture: a sine that starts at zero has no negative
    // sample before its first cycle, so 1000 cycles give 999 crossings.
    EXPECT_NEAR(rising, 1000, 1);
}

// Rising zero crossings: the cycles a sine began.
int risingCrossings(const std::vector<float> &samples)
{
    int rising = 0;
    // Compares neighbours, so fewer than two samples give 0. Zero counts as the positive side:
    // -0.1, 0, 0.1 is one crossing, not two.
    for (std::size_t index = 1; index < samples.size(); ++index)
        rising += samples[index - 1] < 0.0f && samples[index] >= 0.0f ? 1 : 0;
    return rising;
}

// The sine's frequencies set apart for the first channel and the others
// (both channels captured from the same ticks: two runs of 94 blocks from
// the device's start each).
TEST_F(ZEPVirtualAudioBackendTest, SineFrequenciesAreSetForTheFirstChannelAndTheOthers)
{
    struct Case
    {
        double first, others;
    };
    // The 1000 and 250 pair is far enough apart that swapped channels would miss by much more than
    // the one crossing allowed.
    for (const Case c : {Case{997, 997}, Case{440, 441}, Case{1000, 250}}) {
        // No signal kind is chosen in this test, so the input has to give a sine after this call
        // alone.
        ASSERT_TRUE(virtualDevices->setSineFrequencies(input, c.first, c.others));
        for (quint32 channel = 0; channel < 2; ++channel) {
            const std::vector<float> samples = captureInput(94, channel);
            ASSERT_GE(samples.size(), 48000u);
            const std::vector<float> second(samples.begin(), samples.begin() + 48000);
            EXPECT_NEAR(risingCrossings(second), channel == 0 ? c.first : c.others, 1)
                << c.first << " and " << c.others << " Hz, channel " << channel;
            EXPECT_NEAR(rms(second), 0.1 / std::sqrt(2.0), 1e-3);
        }
    }
    // Zero, negative, NaN and infinite values must each be refused. The second frequency is valid,
    // so only the first can be the reason.
    for (const double refused : {0.0, -440.0, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(virtualDevices->setSineFrequencies(input, refused, 440.0)) << refused;
    EXPECT_FALSE(virtualDevices->setSineFrequencies(0, 440.0, 440.0)) << "no such device";
}

TEST_F(ZEPVirtualAudioBackendTest, PinkNoiseFallsThreeDecibelsPerOctave)
{
    ASSERT_TRUE(virtualDevices->setSignal(input, Kind::Pink));
    // 1024 blocks of 512 frames are 524288 samples, about 11 seconds at 48 kHz. Noise needs a long
    // run before its level and slope settle.
    const std::vector<float> samples = captureInput(1024);
    // Here the level is the RMS, unlike the sine's peak: -20 dB is an RMS of 0.1, and the
    // tolerance admits roughly 0.084 to 0.119.
    EXPECT_NEAR(20.0 * std::log10(rms(samples)), -20.0, 1.5);

    // The folder is deleted when this object goes out of scope, so it has to outlive the script
    // run below.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("pink.f32"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Raw floats in the machine's byte order, with no header. The close that follows flushes them
    // before the script opens the file.
    file.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * sizeof(float)));
    file.close();
    const QByteArray measured =
        TestTool::script(QStringLiteral("power_slope.py"),
                         {path, QStringLiteral("48000"), QStringLiteral("40"), QStringLiteral("16000")});
    ASSERT_FALSE(measured.isEmpty());
    const double slope = measured.trimmed().toDouble();
    // Pink noise halves its power density with each octave: 10 * log10(0.5) = -3.01 dB.
    EXPECT_NEAR(slope, -3.01, 0.3);
}

TEST_F(ZEPVirtualAudioBackendTest, SilenceIsZero)
{
    ASSERT_TRUE(virtualDevices->setSignal(input, Kind::Silence));
    const std::vector<float> samples = captureInput(3);
    // Comparing vectors checks the length too: three blocks of 512 samples.
    EXPECT_EQ(samples, std::vector<float>(3 * 512, 0.0f));
}

TEST_F(ZEPVirtualAudioBackendTest, RateChangeIsHeardOnTheListenerThread)
{
    std::atomic<int> heard{0};
    // Not atomic. The listener writes it before it raises heard, and the test reads it only after
    // loading the final count, which orders the two.
    std::thread::id listenerThread;
    const ZEPAudioPropertyListenerID listener = hardware->addPropertyListener(
        output, kZEPAudioDevicePropertyNominalSampleRate,
        [&](ZEPAudioObjectID object, const QList<ZEPAudioObjectPropertySelector> &changed) {
            EXPECT_EQ(object, output);
            EXPECT_TRUE(changed.contains(kZEPAudioDevicePropertyNominalSampleRate));
            listenerThread = std::this_thread::get_id();
            ++heard;
        });
    ASSERT_NE(listener, 0u);

    struct Case
    {
        const char *why;
        double rate;
        ZEPAudioStatus status;
        // The running total since the listener was added, not the number for this case.
        int heardAfter;
    };
    // The order matters, since each case starts from the rate the one before left. The repeated
    // 96000 is only a repeat because of the first case, and the refused rates must leave 96000 in
    // place.
    const Case cases[] = {
        {"a new rate is announced", 96000.0, kZEPAudioHardwareNoError, 1},
        {"the same rate again changes nothing", 96000.0, kZEPAudioHardwareNoError, 1},
        {"a rate outside the ranges is refused", 500000.0, kZEPAudioDeviceUnsupportedFormatError, 1},
        {"zero is refused", 0.0, kZEPAudioDeviceUnsupportedFormatError, 1},
        {"back to 44100", 44100.0, kZEPAudioHardwareNoError, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(hardware->setNominalSampleRate(output, c.rate), c.status);
        // Listeners run on another thread, so the count is only settled after this wait. It also
        // gives an unwanted notification the chance to show up.
        hardware->waitForListeners();
        EXPECT_EQ(heard.load(), c.heardAfter);
    }
    EXPECT_NE(listenerThread, std::this_thread::get_id());
    double rate = 0.0;
    EXPECT_EQ(hardware->nominalSampleRate(output, rate), kZEPAudioHardwareNoError);
    EXPECT_EQ(rate, 44100.0);

    hardware->removePropertyListener(listener);
    // 48000 differs from the current 44100, so a listener still registered would have heard it and
    // made the count 3.
    EXPECT_EQ(hardware->setNominalSampleRate(output, 48000.0), kZEPAudioHardwareNoError);
    hardware->waitForListeners();
    EXPECT_EQ(heard.load(), 2);
}

TEST_F(ZEPVirtualAudioBackendTest, AddDeviceRefusesUnusableConfigurations)
{
    struct Case
    {
        const char *why;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(ZEPVirtualAudioBackend::Configuration &);
    };
    const Case cases[] = {
        {"no channels", [](auto &c) { c.outputChannels = 0; }},
        {"too many channels", [](auto &c) { c.outputChannels = 65; }},
        {"rate outside its ranges", [](auto &c) { c.sampleRate = 4000.0; }},
        {"block too small", [](auto &c) { c.bufferFrames = 8; }},
        {"block too large", [](auto &c) { c.bufferFrames = 8192; }},
        {"UID in use", [](auto &c) { c.uid = QStringLiteral("virtual:output"); }},
        {"no UID", [](auto &c) { c.uid.clear(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        ZEPVirtualAudioBackend::Configuration configuration = ZEPVirtualAudioBackend::defaultOutput();
        // Gives the default output a UID of its own, so that the case's change is the only reason
        // for a refusal. It comes before the change because two cases replace the UID again.
        configuration.uid = QStringLiteral("virtual:test");
        c.change(configuration);
        EXPECT_EQ(virtualDevices->addDevice(configuration), kZEPAudioObjectUnknown);
    }
}

TEST_F(ZEPVirtualAudioBackendTest, ProcIDsAreCheckedAndAProcCanBeAddedOnlyToKnownDevices)
{
    const auto nothing = [](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
        return kZEPAudioHardwareNoError;
    };
    ZEPAudioDeviceIOProcID proc = 0;
    EXPECT_EQ(hardware->addIOProc(12345, nothing, &proc), kZEPAudioHardwareBadDeviceError);
    EXPECT_EQ(hardware->addIOProc(output, nullptr, &proc), kZEPAudioHardwareIllegalOperationError);
    EXPECT_EQ(hardware->startIOProc(output, 999), kZEPAudioHardwareIllegalOperationError);
    // Fatal, because the checks after it need a registered procedure. The failed calls above leave
    // nothing that this one relies on.
    ASSERT_EQ(hardware->addIOProc(output, nothing, &proc), kZEPAudioHardwareNoError);
    EXPECT_EQ(hardware->startIOProc(input, proc), kZEPAudioHardwareIllegalOperationError) << "belongs to the output";
    EXPECT_EQ(hardware->removeIOProc(output, proc), kZEPAudioHardwareNoError);
    // An ID is dead once removed: removing it again is an error, not a silent success.
    EXPECT_EQ(hardware->removeIOProc(output, proc), kZEPAudioHardwareIllegalOperationError);
}

// The software clock itself: blocks follow each other without gaps in
// sample time, and a procedure may stop its own device.
TEST(ZEPVirtualAudioClockTest, RunsConsecutiveBlocksAndStopsFromInsideAProc)
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
    ZEPAudioHardware hardware(std::move(backends));
    ZEPAudioObjectID output = 0;
    ASSERT_EQ(hardware.defaultOutputDevice(output), kZEPAudioHardwareNoError);
    // Small blocks, so five of them pass quickly and sample time should advance by 64 from one to
    // the next.
    ASSERT_EQ(hardware.setBufferFrameSize(output, kZEPAudioObjectPropertyScopeOutput, 64), kZEPAudioHardwareNoError);

    constexpr int blocks = 5;
    // Plain values written on the procedure's side. Each is stored before calls is raised, so the
    // test can read them once it has seen the full count.
    std::array<ZEPAudioTimeStamp, blocks> stamps{};
    std::atomic<int> calls{0};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(
        hardware.addIOProc(
            output,
            [&](ZEPAudioObjectID device, const ZEPAudioTimeStamp &now, const AudioBufferList *, AudioBufferList *) {
                const int call = calls.load();
                // Keeps a block that might still arrive after the stop from writing past the
                // array; the exact count is checked below.
                if (call < blocks)
                    stamps[std::size_t(call)] = now;
                // The fifth call stops its own device before raising calls, so the test sees 5
                // only once the stop has returned. A stop that waited for the block in progress
                // would never return here.
                if (call + 1 == blocks) {
                    EXPECT_EQ(hardware.stopIOProc(device, proc), 0);
                }
                calls.store(call + 1);
                return kZEPAudioHardwareNoError;
            },
            &proc),
        kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware.startIOProc(output, proc), kZEPAudioHardwareNoError);
    spinMainLoopUntil([&] { return calls.load() >= blocks; });
    // Catches both failures: a wait that ended early leaves fewer calls, and a stop that had no
    // effect can leave more.
    ASSERT_EQ(calls.load(), blocks);
    for (int block = 1; block < blocks; ++block) {
        // Sample time counts from 0 at the first block, so the third block, index 2, must be
        // stamped 128.
        EXPECT_EQ(stamps[std::size_t(block)].mSampleTime, 64.0 * block);
        EXPECT_GT(stamps[std::size_t(block)].mHostTime, stamps[std::size_t(block) - 1].mHostTime);
    }
    EXPECT_EQ(hardware.removeIOProc(output, proc), kZEPAudioHardwareNoError);
}

// Removing a running device waits for the block in progress, and that
// block may call into the layer meanwhile (as a procedure that stops its
// own device does): the wait must not hold what the block needs.
TEST(ZEPVirtualAudioClockTest, RemovingADeviceWaitsForABlockThatCallsIntoTheLayer)
{
    std::vector<std::unique_ptr<ZEPAudioHardwareBackend>> backends;
    backends.push_back(std::make_unique<ZEPVirtualAudioBackend>());
    // Held by a unique_ptr so that the failure branch at the end can release the layer instead of
    // destroying it.
    auto hardware = std::make_unique<ZEPAudioHardware>(std::move(backends));
    ZEPVirtualAudioBackend *virtualDevices = hardware->virtualBackend();
    ZEPAudioObjectID output = 0;
    ASSERT_EQ(hardware->defaultOutputDevice(output), kZEPAudioHardwareNoError);

    std::atomic<bool> inBlock{false};
    std::atomic<bool> removing{false};
    std::atomic<bool> blockCalledBack{false};
    ZEPAudioDeviceIOProcID proc = 0;
    ASSERT_EQ(hardware->addIOProc(
                  output,
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *) {
                      // exchange returns the old value, so only the first block goes on to wait;
                      // later ones return at once.
                      if (inBlock.exchange(true))
                          return kZEPAudioHardwareNoError;
                      // The first block lasts until the removal is under way.
                      while (!removing.load())
                          std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      // The flag is raised just before removeDevice is called, so this pause gives
                      // the remover time to get inside and start waiting.
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      (void)virtualDevices->deviceIDs();
                      blockCalledBack.store(true);
                      return kZEPAudioHardwareNoError;
                  },
                  &proc),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware->startIOProc(output, proc), kZEPAudioHardwareNoError);
    // The removal must find a block in progress, so it does not begin until the procedure has
    // reported in.
    ASSERT_TRUE(spinMainLoopUntil([&] { return inBlock.load(); }));

    std::atomic<bool> removed{false};
    // On its own thread, so that the test can notice a removal that never ends and report it.
    std::thread remover([&] {
        // Raised before the call: the block waits for this flag and the removal waits for the
        // block, so setting it afterwards would lock both.
        removing.store(true);
        EXPECT_TRUE(virtualDevices->removeDevice(output));
        removed.store(true);
    });
    const bool ended = spinMainLoopUntil([&] { return removed.load(); });
    EXPECT_TRUE(ended) << "the removal and the block wait for each other";
    if (!ended) {
        // Both threads stay blocked for good: leave them and the layer.
        remover.detach();
        (void)hardware.release();
        // Leaves before join(), which would hang. The thread was detached because destroying a
        // joinable std::thread ends the program.
        return;
    }
    remover.join();
    // The procedure sets this as its last step, so finding it true after the removal shows that
    // the block was allowed to finish.
    EXPECT_TRUE(blockCalledBack.load());
    EXPECT_FALSE(virtualDevices->deviceIDs().contains(output));
}

} // namespace
