#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "support/EventLoopWait.h"
#include "support/HeldAudioFileReads.h"
#include "support/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A render thread playing forward and jumping while the controlling thread
// prepares other positions and the disk thread loads: every rendered frame
// is the file's frame at that position or silence, never another frame's
// audio or a half-loaded buffer's.
TEST(ZEPAudioFileAudioGeneratorThreads, RenderSeesOnlyWholeLoadsWhilePreparationsAndLoadsRun)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    // The race runs for a fixed number of blocks; then preparations stop
    // and the render goes on until a load has landed, so a machine too
    // busy to load anything during the race still shows that playing works.
    constexpr int racedBlocks = 20000;
    std::atomic<bool> racing{true};
    std::atomic<quint64> wrongFrames{0};
    std::atomic<quint64> playedFrames{0};
    std::thread render([&] {
        auto block = ZEPAudioBufferList::create(1, 256);
        ZEPAudioStreamRenderInfo info;
        info.setRunning(true);
        quint64 frame = 0;
        for (int i = 0; i < racedBlocks || playedFrames.load() == 0; ++i) {
            if (i == racedBlocks)
                racing = false;
            if (i >= racedBlocks)
                std::this_thread::yield();
            info.setSampleTime(qint64(frame));
            fixture.generator->render(*block, *fixture.generator->outputBus(), info);
            for (quint64 f = 0; f < 256; ++f) {
                const float value = block->valueAtFrame(f);
                if (value != 0.0f)
                    ++playedFrames;
                if (value != 0.0f && value != PlaybackFixture::expectedSample(frame + f))
                    ++wrongFrames;
            }
            frame = i % 97 == 0 ? (frame * 7919 + 12345) % 280000 : frame + 256;
        }
        racing = false;
    });
    for (quint64 n = 0; racing.load(); ++n)
        fixture.generator->prepareForPlaybackFromFrame((n * 104729) % 290000);
    render.join();
    EXPECT_EQ(wrongFrames.load(), 0u);
    EXPECT_GT(playedFrames.load(), 0u);
}

namespace {

// Holds the reads of the generator's file until released, as a stalled
// volume holds them; a read held past the guard goes on and is noted, so
// a read on the preparing thread fails the test instead of hanging it.
class HeldFileGeneratorReads
{
public:
    explicit HeldFileGeneratorReads(const std::shared_ptr<ZEPAudioFileReader> &file)
        : hold_(file, [gate = gate_](qint64 frame) {
              std::unique_lock lock(gate->mutex);
              gate->frames.push_back(quint64(frame));
              if (!gate->changed.wait_for(lock, std::chrono::milliseconds(waitGuardMilliseconds),
                                          [&gate] { return gate->released; }))
                  gate->outlasted = true;
          })
    {
    }
    ~HeldFileGeneratorReads() { release(); }
    HeldFileGeneratorReads(const HeldFileGeneratorReads &) = delete;
    HeldFileGeneratorReads &operator=(const HeldFileGeneratorReads &) = delete;

    void release()
    {
        {
            std::lock_guard lock(gate_->mutex);
            gate_->released = true;
        }
        gate_->changed.notify_all();
    }
    // The frames the reads held so far began at, in their order.
    std::vector<quint64> heldFrames() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->frames;
    }
    bool outlasted() const
    {
        std::lock_guard lock(gate_->mutex);
        return gate_->outlasted;
    }

private:
    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<quint64> frames;
        bool released = false;
        bool outlasted = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    HeldAudioFileReads hold_;
};

} // namespace

// A seek while the disk stalls: the preparation returns with the read of
// its buffer still held on the disk thread, the render plays silence
// there meanwhile (never what the buffer held for its earlier range), a
// newer seek overtakes it, and once the reads go on the newest position
// plays; the overtaken read's audio is dropped.
TEST(ZEPAudioFileAudioGeneratorThreads, ASeekReadsOnTheDiskThreadAndTheNewestWins)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    fixture.generator->prepareForPlaybackFromFrame(0);
    ASSERT_TRUE(fixture.waitForLoads());
    const auto played = [&fixture](quint64 frame) {
        const ZEPAudioBufferList &block = fixture.render(qint64(frame));
        quint64 file = 0, silent = 0;
        for (quint64 f = 0; f < block.frames(); ++f) {
            file += block.valueAtFrame(f) == PlaybackFixture::expectedSample(frame + f);
            silent += block.valueAtFrame(f) == 0.0f;
        }
        return std::pair{file == block.frames(), silent == block.frames()};
    };
    {
        HeldFileGeneratorReads held(fixture.generator->audioFile());
        fixture.generator->prepareForPlaybackFromFrame(100000);
        ASSERT_TRUE(spinMainLoopUntil([&held] { return !held.heldFrames().empty(); }));
        EXPECT_EQ(held.heldFrames().front(), 100000u) << "the current buffer is read first";
        EXPECT_EQ(played(100000), std::pair(false, true)) << "silence while its read is held";

        fixture.generator->prepareForPlaybackFromFrame(200000);
        EXPECT_EQ(played(200000), std::pair(false, true)) << "silence behind the held read";
        held.release();
        ASSERT_TRUE(fixture.waitForLoads());
        EXPECT_FALSE(held.outlasted()) << "a read held the preparing thread";
    }
    EXPECT_EQ(fixture.generator->playbackBufferForRole(ZEPAudioFileAudioGenerator::Role::Current)->range().location,
              200000u);
    EXPECT_EQ(played(200000), std::pair(true, false)) << "the newest seek plays";
    EXPECT_EQ(played(200512), std::pair(true, false));
}

// A load reads its buffer (ten seconds here, as on a network volume) a
// second at a time, and marks each piece delivered: a player timing the
// read from its last progress tells a volume that stopped answering, never
// one that delivers slowly. No mark is left once the loads are done.
TEST(ZEPAudioFileAudioGeneratorThreads, ALoadMarksEachPieceItReads)
{
    PlaybackFixture fixture;
    fixture.play(fixture.writeFile("ramp.wav", 300000));
    const auto readingSince = fixture.generator->readingSince();
    ASSERT_TRUE(readingSince);
    std::mutex marksLock;
    std::map<qint64, std::chrono::steady_clock::rep> marks; // by the frame read
    {
        HeldAudioFileReads slow(fixture.generator->audioFile(), [&](qint64 frame) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2)); // a slow volume
            std::lock_guard lock(marksLock);
            marks.emplace(frame, readingSince->load());
        });
        fixture.generator->prepareForPlaybackFromFrame(0);
        ASSERT_TRUE(fixture.waitForLoads());
    }
    std::lock_guard lock(marksLock);
    ASSERT_TRUE(marks.count(0) && marks.count(44100)) << "the first buffer is read a second at a time";
    EXPECT_NE(marks[0], 0) << "a load under way is marked";
    EXPECT_GT(marks[44100], marks[0]) << "each piece read moves the mark on";
    EXPECT_EQ(readingSince->load(), 0) << "no load under way";
    const ZEPAudioBufferList &block = fixture.render(0);
    for (quint64 f = 0; f < block.frames(); ++f)
        ASSERT_EQ(block.valueAtFrame(f), PlaybackFixture::expectedSample(f)) << "the pieces make the file's audio";
}
