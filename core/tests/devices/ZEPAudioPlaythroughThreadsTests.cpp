#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/PlaythroughStream.h"
#include "support/SpectrumFloor.h"
#include "support/TestProcessors.h"
#include "support/VirtualDevices.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "devices/ZEPOSXHardwareAudioProcessor.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPAudioStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

namespace {

std::shared_ptr<ZEPAudioStream> offlineStream(qint64 inputChannels = 2, qint64 renderChannels = 2)
{
    return playthroughStream("OfflineInputHead", {{"numberOfChannels", inputChannels}, {"maxFrames", 512}},
                             "OfflineRenderHead", {{"numberOfChannels", renderChannels}, {"maxFrames", 512}});
}

ZEPAudioPlaythrough *playthrough(const ZEPAudioStream &stream)
{
    return processorIn<ZEPAudioPlaythrough>(stream, "playthrough");
}

// A block whose samples are their absolute frame numbers (channel 1
// negated), as the input thread would push it at `sampleTime`.
void pushFrameNumbers(ZEPAudioPlaythrough &through, qint64 sampleTime, quint64 frames)
{
    auto block = ZEPAudioBufferList::create(2, frames);
    for (quint64 frame = 0; frame < frames; ++frame) {
        block->channel(0)[frame] = float(sampleTime + qint64(frame));
        block->channel(1)[frame] = -float(sampleTime + qint64(frame));
    }
    ZEPAudioStreamRenderInfo info;
    info.setSampleTime(sampleTime);
    through.input(*block, *through.inputBus(), info);
}

// Renders a block at `sampleTime` straight from the playthrough.
std::shared_ptr<ZEPAudioBufferList> renderAt(ZEPAudioPlaythrough &through, qint64 sampleTime, quint64 frames,
                                             quint64 channels = 2, float fill = 9.0f)
{
    auto block = ZEPAudioBufferList::create(channels, frames);
    for (quint64 channel = 0; channel < channels; ++channel)
        std::fill(block->channel(channel), block->channel(channel) + frames, fill);
    ZEPAudioStreamRenderInfo info;
    info.setSampleTime(sampleTime);
    through.render(*block, *through.outputBus(), info);
    return block;
}

ZEPAudioBufferList &constantBlock(float value)
{
    static std::shared_ptr<ZEPAudioBufferList> block = ZEPAudioBufferList::create(2, 512);
    for (quint64 channel = 0; channel < 2; ++channel)
        std::fill(block->channel(channel), block->channel(channel) + 512, value);
    return *block;
}

} // namespace

TEST(ZEPAudioPlaythrough, SilentWhileDisabledOrBeforeTheFirstStoredBlock)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    auto *input = processorIn<OfflineInputHead>(*stream, "input");
    auto *output = processorIn<OfflineRenderHead>(*stream, "output");
    ZEPAudioPlaythrough *through = playthrough(*stream);

    input->pushBlock(constantBlock(0.25f));
    EXPECT_EQ(through->firstStoredFrame(), -1) << "disabled: nothing stored";
    EXPECT_EQ(through->ringBuffer()->magnitude(), 0.0f);
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.0f);

    through->setEnabled(true);
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.0f) << "enabled, but nothing stored yet";
    EXPECT_EQ(through->firstRenderFrame(), -1);

    input->pushBlock(constantBlock(0.25f));
    EXPECT_EQ(through->firstStoredFrame(), 512);
    EXPECT_EQ(output->renderBlock(512).valueAtFrame(0, 1), 0.25f) << "no devices, no latency: the stored block";
    EXPECT_EQ(through->firstRenderFrame(), 1024);

    through->setEnabled(false);
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.0f);
    through->setEnabled(true);
    EXPECT_EQ(through->firstRenderFrame(), 1024) << "the alignment survives switching off";
}

// Input and output devices of 284-frame blocks and 16-frame safety
// offsets: 16 + 284 + 16 + 284 = 600 frames of latency.
TEST(ZEPAudioPlaythrough, ReadsFollowTheRenderTimeLatencyBehindTheFirstStoredFrame)
{
    ScopedVirtualAudioDevice in(virtualDeviceConfiguration("test:pt-in", 2, 0, 284));
    ScopedVirtualAudioDevice out(virtualDeviceConfiguration("test:pt-out", 0, 2, 284));
    auto stream = playthroughStream("ZEPHardwareAudioProcessor", {}, "ZEPHardwareAudioProcessor", {});
    EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "input")->setDevice(in.device()));
    EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "output")->setDevice(out.device()));
    ZEPErrorRef error;
    ASSERT_TRUE(stream->initialize(&error)) << error->description().toStdString();
    ZEPAudioPlaythrough *through = playthrough(*stream);
    EXPECT_EQ(through->playthroughLatency(), 600u);
    EXPECT_EQ(through->latency(), 0u) << "the processor's own latency is not the playthrough's";
    // 4 x 284 = 1136 would let the writer overwrite unread frames; a block
    // more is room for the clocks' drift.
    EXPECT_EQ(through->ringBuffer()->frames(), 600u + 284u + 284u + 284u);

    through->setEnabled(true);
    pushFrameNumbers(*through, 1000, 284);
    pushFrameNumbers(*through, 1284, 284);
    EXPECT_EQ(through->firstStoredFrame(), 1000);

    // Reads start at render time - 50 + 1000 - 600: frames before the first
    // stored one (and frames not stored yet) are silent.
    const struct
    {
        qint64 renderTime;
        qint64 firstFrame;
    } reads[] = {{50, 400}, {600, 950}, {912, 1262}, {1100, 1450}};
    for (const auto &read : reads) {
        auto block = renderAt(*through, read.renderTime, 100);
        for (quint64 frame = 0; frame < 100; ++frame) {
            const qint64 number = read.firstFrame + qint64(frame);
            const float expected = number >= 1000 && number < 1568 ? float(number) : 0.0f;
            ASSERT_EQ(block->valueAtFrame(frame, 0), expected) << read.renderTime << " frame " << number;
            ASSERT_EQ(block->valueAtFrame(frame, 1), -expected) << read.renderTime << " frame " << number;
        }
    }
    EXPECT_EQ(through->firstRenderFrame(), 50);
}

// The input and render threads run free against each other (kept from
// parting by more than four blocks, as devices' clocks keep them): every
// frame the render side gets is either exactly the
// frame it asked for or silence (never a frame the writer was
// overwriting), and a writer that skips ahead leaves silence, not old
// audio. Where the reader took the threads' pace for clocks that drift
// and interpolates, every frame still has its channels alike (a frame the
// writer was overwriting would not). Under ThreadSanitizer the hand-over
// is checked too.
TEST(ZEPAudioPlaythrough, FreeRunningThreadsGetExactFramesOrSilence)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    ZEPAudioPlaythrough *through = playthrough(*stream);
    through->setEnabled(true);
    constexpr quint64 frames = 256;
    constexpr qint64 blocks = 20000;
    // The writer skips one block in every 64 (as a device that lost one).
    const auto skipped = [](qint64 block) { return block % 64 == 63; };
    std::atomic<qint64> rendered{0}, offered{0};

    std::thread writer([&] {
        auto block = ZEPAudioBufferList::create(2, frames);
        ZEPAudioStreamRenderInfo info;
        for (qint64 n = 0; n < blocks; ++n) {
            while (n > rendered.load(std::memory_order_relaxed) + 4)
                std::this_thread::yield();
            if (skipped(n)) {
                offered.store(n + 1, std::memory_order_relaxed);
                continue;
            }
            for (quint64 frame = 0; frame < frames; ++frame) {
                block->channel(0)[frame] = float(n * qint64(frames) + qint64(frame) + 1);
                block->channel(1)[frame] = -block->channel(0)[frame];
            }
            info.setSampleTime(n * qint64(frames));
            through->input(*block, *through->inputBus(), info);
            offered.store(n + 1, std::memory_order_relaxed);
        }
    });
    auto block = ZEPAudioBufferList::create(2, frames);
    ZEPAudioStreamRenderInfo info;
    quint64 wrong = 0, exact = 0, resampled = 0;
    for (qint64 n = 0; n < blocks; ++n) {
        while (n >= offered.load(std::memory_order_relaxed))
            std::this_thread::yield();
        info.setSampleTime(n * qint64(frames));
        through->render(*block, *through->outputBus(), info);
        rendered.store(n + 1, std::memory_order_relaxed);
        if (through->isResampling()) {
            ++resampled;
            for (quint64 frame = 0; frame < frames; ++frame)
                wrong += block->channel(1)[frame] == -block->channel(0)[frame] ? 0 : 1;
            continue;
        }
        const qint64 first = n * qint64(frames) - through->firstRenderFrame() + through->firstStoredFrame();
        for (quint64 frame = 0; frame < frames; ++frame) {
            const float value = block->channel(0)[frame];
            const qint64 number = first + qint64(frame);
            if (value == float(number + 1) && !skipped(number / qint64(frames)) && block->channel(1)[frame] == -value)
                ++exact;
            else if (value != 0.0f || block->channel(1)[frame] != 0.0f)
                ++wrong;
        }
    }
    writer.join();
    EXPECT_EQ(wrong, 0u) << resampled << " blocks resampled";
    EXPECT_GT(exact, 0u) << resampled << " blocks resampled";
}

// After a stall of one side the two device clocks have counted different
// numbers of frames: the reader is whole rings behind the newest input (the
// render side stalled) or ahead of it (the input lost frames), or less than
// a ring ahead, where it would read silence, or a few frames of every
// block, for good. Either way the rendered blocks follow the input again,
// within one ring when a whole ring away and within four otherwise: frame
// numbers in a row, ending no more than a ring behind the newest input
// frame.
TEST(ZEPAudioPlaythrough, ReaderAwayFromTheInputFollowsItAgain)
{
    struct Case
    {
        const char *why;
        quint64 inputFrames;
        quint64 renderFrames;
        int stalledInputBlocks;
        int stalledRenderBlocks;
        qint64 ringsToFollow;
    } cases[] = {
        {"the render side stalls for five rings", 512, 512, 20, 0, 1},
        {"the render side stalls, input blocks shorter", 256, 512, 40, 0, 1},
        {"the render side stalls, render blocks shorter", 512, 128, 20, 0, 1},
        {"the input loses five rings of frames", 512, 512, 0, 20, 1},
        {"the input loses three blocks, less than a ring", 512, 512, 0, 3, 4},
        {"the input loses one block, the reader's whole block", 512, 512, 0, 1, 4},
        {"the input loses a quarter of its block", 512, 128, 0, 1, 4},
        {"the input loses half its block", 256, 128, 0, 1, 4},
    };
    for (const auto &c : cases) {
        auto stream = offlineStream();
        ASSERT_TRUE(stream->initialize());
        ZEPAudioPlaythrough *through = playthrough(*stream);
        through->setEnabled(true);
        const auto ringFrames = qint64(through->ringBuffer()->frames());
        qint64 inputTime = 0, renderTime = 0, rendered = 0, owed = 0;
        const auto push = [&] {
            pushFrameNumbers(*through, inputTime, c.inputFrames);
            inputTime += qint64(c.inputFrames);
        };
        const auto render = [&] {
            auto block = renderAt(*through, renderTime, c.renderFrames);
            renderTime += qint64(c.renderFrames);
            rendered += qint64(c.renderFrames);
            return block;
        };
        // Both sides at the same pace: as many frames pushed as rendered,
        // whatever the two clocks read.
        const auto runTogether = [&](const std::function<void(const ZEPAudioBufferList &)> &check) {
            for (owed += qint64(c.renderFrames); owed > 0; owed -= qint64(c.inputFrames))
                push();
            check(*render());
        };

        for (int block = 0; block < 8; ++block)
            runTogether([](const ZEPAudioBufferList &) {});
        for (int block = 0; block < c.stalledInputBlocks; ++block)
            push();
        for (int block = 0; block < c.stalledRenderBlocks; ++block)
            (void)render();

        rendered = 0;
        for (int block = 0; rendered < (c.ringsToFollow + 2) * ringFrames; ++block) {
            runTogether([&](const ZEPAudioBufferList &output) {
                if (rendered <= c.ringsToFollow * ringFrames)
                    return;
                const float last = output.valueAtFrame(output.frames() - 1, 0);
                EXPECT_GE(last, float(inputTime - ringFrames)) << c.why << ", block " << block;
                for (quint64 frame = 0; frame < output.frames(); ++frame) {
                    ASSERT_EQ(output.valueAtFrame(frame, 0), last - float(output.frames() - 1 - frame))
                        << c.why << ", block " << block << " frame " << frame;
                    ASSERT_EQ(output.valueAtFrame(frame, 1), -output.valueAtFrame(frame, 0)) << c.why;
                }
            });
        }
    }
}

// The render side's lost input is counted by stretches, as many frames as
// it rendered silent for want of input: the input stopped for three blocks
// (the reader runs short, then re-aligns), or its clock skipped two blocks
// after a stall (the reader stays aligned). The stretch is told after a
// second of whole blocks.
TEST(ZEPAudioPlaythrough, LostInputIsCountedByStretches)
{
    const struct
    {
        const char *why;
        int stoppedBlocks;
        bool clockSkips;
    } cases[] = {
        {"the input stops for three blocks", 3, false},
        {"the input's clock skips two blocks", 2, true},
    };
    for (const auto &c : cases) {
        auto stream = offlineStream();
        ASSERT_TRUE(stream->initialize());
        ZEPAudioPlaythrough *through = playthrough(*stream);
        through->setEnabled(true);
        qint64 inputTime = 1000, renderTime = 0;
        quint64 silent = 0;
        const auto render = [&] {
            auto block = renderAt(*through, renderTime, 512);
            renderTime += 512;
            for (quint64 frame = 0; frame < 512; ++frame)
                silent += block->valueAtFrame(frame, 0) == 0.0f ? 1 : 0;
        };
        const auto runTogether = [&](int blocks) {
            for (int block = 0; block < blocks; ++block) {
                pushFrameNumbers(*through, inputTime, 512);
                inputTime += 512;
                render();
            }
        };
        runTogether(8);
        EXPECT_EQ(silent, 0u) << c.why;
        for (int block = 0; block < c.stoppedBlocks; ++block)
            render();
        if (c.clockSkips)
            inputTime += 512 * c.stoppedBlocks;
        runTogether(8);
        EXPECT_EQ(through->lostInput().lastEnded().ended, 0u) << c.why << ": not over yet";
        runTogether(int(48000 / 512) + 1);
        const ZEPLostInputStretches::Stretch last = through->lostInput().lastEnded();
        EXPECT_GT(silent, 0u) << c.why;
        EXPECT_EQ(last.ended, 1u) << c.why;
        EXPECT_EQ(last.lostFrames, silent) << c.why;
        EXPECT_EQ(last.totalLostFrames, silent) << c.why;
    }
}

// A reader far ahead of an input that has stopped stays silent: it does
// not go back to repeat the last block it was given.
TEST(ZEPAudioPlaythrough, ReaderAheadOfAStoppedInputStaysSilent)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    ZEPAudioPlaythrough *through = playthrough(*stream);
    through->setEnabled(true);
    pushFrameNumbers(*through, 0, 512);
    EXPECT_EQ(renderAt(*through, 0, 512)->valueAtFrame(511, 0), 511.0f) << "the stored block";
    for (qint64 time = 512; time < 20 * 512; time += 512)
        EXPECT_EQ(renderAt(*through, time, 512)->magnitude(), 0.0f) << "render time " << time;
}

TEST(ZEPAudioPlaythrough, RingShapeAndChannelMismatch)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    EXPECT_EQ(playthrough(*stream)->ringBuffer()->frames(), 2048u) << "four blocks of 512";
    EXPECT_EQ(playthrough(*stream)->ringBuffer()->numberOfChannels(), 2u);
    EXPECT_EQ(playthrough(*stream)->playthroughLatency(), 0u) << "heads without devices add nothing";
    ASSERT_TRUE(stream->uninitialize());
    EXPECT_EQ(playthrough(*stream)->ringBuffer(), nullptr);

    auto mismatched = offlineStream(2, 4);
    ZEPErrorRef error;
    EXPECT_FALSE(mismatched->initialize(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPAudioPlaythroughErrorDomain"));
    EXPECT_EQ(error->code(), ZEPAudioPlaythroughError::ChannelCountsDiffer);
    EXPECT_TRUE(error->localizedDescription().startsWith(QStringLiteral("Preparing ZEPAudioPlaythrough to play")))
        << error->description().toStdString();
    EXPECT_FALSE(playthrough(*mismatched)->isInitialized());
}

TEST(ZEPAudioPlaythrough, FailedDeviceQueriesCountZeroInTheLatency)
{
    ZEPAudioDeviceRef gone;
    {
        ScopedVirtualAudioDevice device(virtualDeviceConfiguration("test:pt-gone", 2, 0));
        gone = device.device();
    }
    auto stream = playthroughStream("ZEPHardwareAudioProcessor", {}, "OfflineRenderHead",
                                    {{"numberOfChannels", 2}, {"maxFrames", 512}});
    EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "input")->setDevice(gone));
    ZEPAudioPlaythrough *through = playthrough(*stream);
    for (ZEPAudioConnection *side : {through->inputConnection(), through->outputConnection()}) {
        side->setNumberOfChannels(2);
        side->setMaxFrames(512);
    }
    ASSERT_TRUE(through->initializeForInput());
    ASSERT_TRUE(through->initializeForRender());
    EXPECT_EQ(through->playthroughLatency(), 0u) << "INT64_MAX from the gone device must not enter the sum";
    EXPECT_EQ(through->ringBuffer()->frames(), 2048u);
    EXPECT_TRUE(through->uninitialize());
}

TEST(ZEPAudioPlaythrough, BlocksTheRingCannotServeRenderSilence)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    ZEPAudioPlaythrough *through = playthrough(*stream);
    through->setEnabled(true);
    processorIn<OfflineInputHead>(*stream, "input")->pushBlock(constantBlock(0.5f));

    const struct
    {
        const char *why;
        quint64 frames;
        quint64 channels;
    } cases[] = {
        {"more frames than the ring", 4096, 2},
        {"another channel count", 512, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(renderAt(*through, 0, c.frames, c.channels)->magnitude(), 0.0f) << c.why << ": not stale audio";
    EXPECT_EQ(renderAt(*through, 0, 512)->magnitude(), 0.5f) << "a block that fits is served";
}

TEST(ZEPAudioPlaythrough, ResetKeepsTheAlignmentAndReinitialisationDropsIt)
{
    auto stream = offlineStream();
    ASSERT_TRUE(stream->initialize());
    auto *input = processorIn<OfflineInputHead>(*stream, "input");
    auto *output = processorIn<OfflineRenderHead>(*stream, "output");
    ZEPAudioPlaythrough *through = playthrough(*stream);
    through->setEnabled(true);
    input->pushBlock(constantBlock(0.5f));
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.5f);

    ASSERT_TRUE(stream->reset());
    EXPECT_EQ(through->ringBuffer()->magnitude(), 0.0f);
    EXPECT_EQ(through->firstStoredFrame(), 0);
    EXPECT_EQ(through->firstRenderFrame(), 0);

    ASSERT_TRUE(stream->uninitialize());
    ASSERT_TRUE(stream->initialize());
    EXPECT_EQ(through->firstStoredFrame(), -1);
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.0f) << "silent until a new block is stored";
    input->pushBlock(constantBlock(0.75f));
    EXPECT_EQ(output->renderBlock(512).magnitude(), 0.75f);
}

// The whole path on virtual devices with the manual clock: the input
// device's 1 kHz sine enters through the input head, crosses the
// playthrough, is halved by the fader and leaves through the render head
// on the output device, 16 + 512 + 16 + 512 frames later.
TEST(ZEPAudioPlaythrough, SineThroughDeviceHeadsArrivesDelayedByTheLatency)
{
    ManualClockScope clock;
    ASSERT_TRUE(clock.isManual());
    ScopedVirtualAudioDevice in(virtualDeviceConfiguration("test:e2e-in", 2, 0));
    ScopedVirtualAudioDevice out(virtualDeviceConfiguration("test:e2e-out", 0, 2));
    auto stream = playthroughStream("ZEPHardwareAudioProcessor", {}, "ZEPHardwareAudioProcessor", {}, 0.5);
    auto *inputHead = processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "input");
    auto *outputHead = processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "output");
    EXPECT_TRUE(inputHead->setDevice(in.device()));
    EXPECT_TRUE(outputHead->setDevice(out.device()));
    ASSERT_TRUE(stream->initialize());
    const quint64 latency = 16 + 512 + 16 + 512;
    ASSERT_EQ(playthrough(*stream)->playthroughLatency(), latency);
    playthrough(*stream)->setEnabled(true);

    // Procedures registered after the heads' see the input as captured and
    // the output as the head wrote it.
    constexpr int blocks = 12;
    std::vector<float> captured[2], played[2];
    const auto keep = [](std::vector<float> *into, const AudioBufferList *list) {
        for (quint32 channel = 0; channel < 2; ++channel) {
            const auto *samples = static_cast<const float *>(list->mBuffers[channel].mData);
            into[channel].insert(into[channel].end(), samples, samples + list->mBuffers[channel].mDataByteSize / 4);
        }
    };
    ZEPAudioHardware &hardware = ZEPAudioHardware::shared();
    ZEPAudioDeviceIOProcID capture = 0, listen = 0;
    ASSERT_EQ(hardware.addIOProc(
                  in.id(),
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *input, AudioBufferList *) {
                      keep(captured, input);
                      return kZEPAudioHardwareNoError;
                  },
                  &capture),
              kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware.addIOProc(
                  out.id(),
                  [&](ZEPAudioObjectID, const ZEPAudioTimeStamp &, const AudioBufferList *, AudioBufferList *output) {
                      keep(played, output);
                      return kZEPAudioHardwareNoError;
                  },
                  &listen),
              kZEPAudioHardwareNoError);
    ASSERT_TRUE(stream->start());
    ASSERT_EQ(hardware.startIOProc(in.id(), capture), kZEPAudioHardwareNoError);
    ASSERT_EQ(hardware.startIOProc(out.id(), listen), kZEPAudioHardwareNoError);
    clock.tick(blocks);
    EXPECT_EQ(hardware.removeIOProc(in.id(), capture), 0);
    EXPECT_EQ(hardware.removeIOProc(out.id(), listen), 0);

    for (int channel = 0; channel < 2; ++channel) {
        ASSERT_EQ(captured[channel].size(), std::size_t(blocks) * 512);
        ASSERT_EQ(played[channel].size(), std::size_t(blocks) * 512);
        for (std::size_t n = 0; n < captured[channel].size(); ++n) {
            const double sine = 0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(n) / 48000.0);
            ASSERT_NEAR(captured[channel][n], sine, 1e-5) << "the device plays a 1 kHz sine at -20 dBFS; n " << n;
        }
        for (std::size_t n = 0; n < played[channel].size(); ++n) {
            const float expected = n < latency ? 0.0f : 0.5f * captured[channel][n - latency];
            ASSERT_EQ(played[channel][n], expected) << "channel " << channel << " frame " << n;
        }
    }

    // One more input and output block through the whole graph, by hand:
    // nothing on either device thread's path allocates.
    ASSERT_TRUE(stream->stop());
    PlatformBuffers input({1, 1}, 512, 0.1f);
    PlatformBuffers output({1, 1}, 512);
    const double next = double(blocks) * 512;
    AllocationCounter counter;
    inputHead->inputWithBuffer(input.list(), ZEPAudioTimeStampAt(next, 0));
    outputHead->renderAudioToBuffer(output.list(), ZEPAudioTimeStampAt(next, 0));
    EXPECT_EQ(counter.count(), 0u);
}

namespace {

// A block of `signal` at its absolute frames (channel 1 negated), as the
// input thread would push it at `sampleTime`.
void pushSignal(ZEPAudioPlaythrough &through, qint64 sampleTime, quint64 frames,
                const std::function<float(qint64)> &signal)
{
    static std::shared_ptr<ZEPAudioBufferList> block = ZEPAudioBufferList::create(2, 512);
    (void)block->setFrames(frames);
    for (quint64 frame = 0; frame < frames; ++frame) {
        block->channel(0)[frame] = signal(sampleTime + qint64(frame));
        block->channel(1)[frame] = -block->channel(0)[frame];
    }
    ZEPAudioStreamRenderInfo info;
    info.setSampleTime(sampleTime);
    through.input(*block, *through.inputBus(), info);
}

// What the render side got from an input of 256-frame blocks read in
// 512-frame render blocks, each side on a clock of its own (the input's
// running `inputRateRatio` times the output's), as a JACK server read by a
// virtual output: channel 0 of every block after the first two seconds,
// the input lost meanwhile, and how far the last rendered frame is behind
// the newest stored one.
struct DriftRun
{
    std::vector<float> heard;
    quint64 lostAfterPlacing = 0;
    qint64 behindAtEnd = 0;
    qint64 ringFrames = 0;
};

DriftRun runDrifting(double inputRateRatio, bool deviceLatency, double seconds,
                     const std::function<float(qint64)> &signal)
{
    constexpr quint64 inputFrames = 256, renderFrames = 512;
    constexpr double rate = 48000.0;
    constexpr qint64 firstInputFrame = 1000; // no frame reads as 0, silence
    // Devices of these blocks (not started) give the heads their latency:
    // 16 + 256 + 16 + 512 frames.
    ScopedVirtualAudioDevice in(virtualDeviceConfiguration("test:drift-in", 2, 0, inputFrames));
    ScopedVirtualAudioDevice out(virtualDeviceConfiguration("test:drift-out", 0, 2, renderFrames));
    auto stream = deviceLatency ? playthroughStream("ZEPHardwareAudioProcessor", {}, "ZEPHardwareAudioProcessor", {})
                                : playthroughStream("OfflineInputHead", {{"numberOfChannels", 2}, {"maxFrames", 256}},
                                                    "OfflineRenderHead", {{"numberOfChannels", 2}, {"maxFrames", 512}});
    if (deviceLatency) {
        EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "input")->setDevice(in.device()));
        EXPECT_TRUE(processorIn<ZEPOSXHardwareAudioProcessor>(*stream, "output")->setDevice(out.device()));
    }
    DriftRun run;
    if (!stream->initialize())
        return run;
    ZEPAudioPlaythrough *through = playthrough(*stream);
    EXPECT_EQ(through->playthroughLatency(), deviceLatency ? 800u : 0u);
    through->setEnabled(true);
    run.ringFrames = qint64(through->ringBuffer()->frames());

    // Each block runs once its last frame is due on its own clock; the
    // render side a little after the input's block of the same time.
    qint64 inputBlocks = 0, renderBlocks = 0;
    const auto inputDue = [&] { return double(inputBlocks + 1) * double(inputFrames) / (rate * inputRateRatio); };
    const auto renderDue = [&] { return (double(renderBlocks) + 0.55) * double(renderFrames) / rate; };
    const qint64 settleBlocks = qint64(2 * rate) / qint64(renderFrames);
    const auto blocks = qint64(seconds * rate) / qint64(renderFrames);
    quint64 lostBefore = 0;
    float last = 0.0f;
    while (renderBlocks < blocks) {
        if (inputDue() <= renderDue()) {
            pushSignal(*through, firstInputFrame + inputBlocks * qint64(inputFrames), inputFrames, signal);
            ++inputBlocks;
            continue;
        }
        auto block = renderAt(*through, renderBlocks * qint64(renderFrames), renderFrames);
        ++renderBlocks;
        last = block->valueAtFrame(renderFrames - 1, 0);
        if (renderBlocks <= settleBlocks) {
            lostBefore = through->lostInput().lostFramesSoFar();
            continue;
        }
        for (quint64 frame = 0; frame < renderFrames; ++frame) {
            EXPECT_EQ(block->valueAtFrame(frame, 1), -block->valueAtFrame(frame, 0));
            run.heard.push_back(block->valueAtFrame(frame, 0));
        }
    }
    run.lostAfterPlacing = through->lostInput().lostFramesSoFar() - lostBefore;
    run.behindAtEnd = firstInputFrame + inputBlocks * qint64(inputFrames) - qint64(last);
    return run;
}

const struct DriftCase
{
    const char *why;
    double inputRateRatio; // input frames per output frame
    bool deviceLatency;
} driftCases[] = {
    {"a reader between one input block and one render block behind", 1.0, false},
    {"clocks alike", 1.0, true},
    {"the input's clock a thousandth slow", 0.999, true},
    {"the input's clock a thousandth fast", 1.001, true},
    {"the input's clock a ten-thousandth slow", 0.9999, true},
    {"the input's clock a ten-thousandth fast", 1.0001, true},
};

} // namespace

// A reader placed between one input block and one render block behind the
// input (the heads add no latency) would lose part of every block; a
// reader placed as the devices' latency says keeps its place for forty
// seconds of the input's clock running a thousandth or a ten-thousandth
// slow or fast. Once placed, the rendered frames are the input's counting
// ramp, in a row, with no input lost: exactly while the clocks agree, read
// a little faster or slower where they drift, never a frame dropped or
// repeated.
TEST(ZEPAudioPlaythrough, InputOfAnotherBlockAndClockReachesTheReaderWhole)
{
    const auto ramp = [](qint64 frame) { return float(frame); };
    for (const DriftCase &c : driftCases) {
        const DriftRun run = runDrifting(c.inputRateRatio, c.deviceLatency, 40.0, ramp);
        ASSERT_FALSE(run.heard.empty()) << c.why;
        EXPECT_EQ(run.lostAfterPlacing, 0u) << c.why << ": no input lost";
        EXPECT_LT(run.behindAtEnd, run.ringFrames) << c.why << ": the reader keeps up";
        ASSERT_GT(run.heard.front(), 0.0f) << c.why << ": silence";
        double largestStep = 0.0, smallestStep = 2.0;
        for (std::size_t n = 1; n < run.heard.size(); ++n) {
            const double step = double(run.heard[n]) - double(run.heard[n - 1]);
            largestStep = std::max(largestStep, step);
            smallestStep = std::min(smallestStep, step);
            if (c.inputRateRatio == 1.0) {
                ASSERT_EQ(step, 1.0) << c.why << ": copied as it is, frame " << n;
            }
        }
        // A dropped frame steps 2, a repeated one 0 (the float ramp rounds
        // to an eighth of a frame here).
        EXPECT_LT(largestStep, 1.2) << c.why;
        EXPECT_GT(smallestStep, 0.8) << c.why;
    }
}

// The same clocks with a -20 dBFS 1 kHz sine: the last 1.4 s of a minute
// read at the tone's level, and more than 20 Hz away from the tone the
// spectrum is as clean as the input's own, which shows only the window's
// side lobes near -140 dBFS (a frame dropped or repeated now and then
// leaves a floor near -95, and a rate that steps or swings a skirt around
// the tone): taking up the drift breaks nothing in the signal.
TEST(ZEPAudioPlaythrough, DriftingClocksLeaveATonesSpectrumClean)
{
    const auto sine = [](qint64 frame) {
        return float(0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / 48000.0));
    };
    std::vector<float> input(1 << 16);
    for (std::size_t n = 0; n < input.size(); ++n)
        input[n] = sine(qint64(n));
    const SpectrumAroundTone own = spectrumAroundTone(input, 48000.0, 1000.0, 20.0);
    ASSERT_NEAR(own.toneDecibels, -20.0, 0.05);
    ASSERT_LT(own.floorDecibels, -110.0) << "the window's side lobes";
    for (const DriftCase &c : driftCases) {
        const DriftRun run = runDrifting(c.inputRateRatio, c.deviceLatency, 60.0, sine);
        const SpectrumAroundTone heard = spectrumAroundTone(run.heard, 48000.0, 1000.0, 20.0);
        EXPECT_NEAR(heard.toneDecibels, -20.0, 0.05) << c.why;
        EXPECT_LT(heard.floorDecibels, -103.0)
            << c.why << ": " << heard.floorHertz << " Hz (the input's own floor is " << own.floorDecibels << ")";
        EXPECT_EQ(run.lostAfterPlacing, 0u) << c.why;
    }
}
