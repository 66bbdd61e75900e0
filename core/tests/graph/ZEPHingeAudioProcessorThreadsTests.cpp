#include "support/AllocationCounter.h"
#include "support/GraphDescriptions.h"
#include "support/OfflineHeads.h"
#include "support/RampGenerator.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioStream.h"
#include "graph/ZEPHingeAudioProcessor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace {

// Bounded wait for the hinge's queue; never reached unless it hangs.
constexpr double queueTimeout = 20.0;

// ramp -> hinge -> 2-channel render head.
class ZEPHingeGraph : public ::testing::Test
{
protected:
    void build(quint64 maxFrames)
    {
        stream = ZEPAudioStream::streamWithDescription({
            {"processors",
             QVariantList{
                 processorEntry("RampGenerator", "ramp"), processorEntry("ZEPHingeAudioProcessor", "hinge"),
                 processorEntry("OfflineRenderHead", "output",
                                {{"isRenderHead", true}, {"numberOfChannels", 2}, {"maxFrames", qint64(maxFrames)}})}},
            {"connections",
             QVariantList{connectionEntry("in", "ramp", "hinge"), connectionEntry("out", "hinge", "output")}},
        });
        ASSERT_TRUE(stream && stream->initialize());
        ramp = static_cast<RampGenerator *>(stream->processorWithIdentifier("ramp"));
        hinge = static_cast<ZEPHingeAudioProcessor *>(stream->processorWithIdentifier("hinge"));
        head = static_cast<OfflineRenderHead *>(stream->renderHeadProcessor());
    }

    // Renders one block and lets the queue finish the pull it was handed.
    const ZEPAudioBufferList &renderBlock(quint64 frames)
    {
        const ZEPAudioBufferList &block = head->renderBlock(frames);
        EXPECT_TRUE(hinge->waitForQueuedPulls(queueTimeout));
        return block;
    }

    // How many frames of the block differ from the ramp delayed by
    // `delay` frames (silence before the ramp starts), on both channels.
    static int framesOffDelayedRamp(const ZEPAudioBufferList &block, qint64 start, qint64 delay)
    {
        int off = 0;
        for (quint64 f = 0; f < block.frames(); ++f) {
            const qint64 source = start + static_cast<qint64>(f) - delay;
            for (quint64 c = 0; c < 2; ++c) {
                const float expected = source < 0 ? 0.0f : RampGenerator::valueAt(source) + 1000.0f * float(c);
                off += block.valueAtFrame(f, c) != expected;
            }
        }
        return off;
    }

    // Like framesOffDelayedRamp, but silence counts as right too.
    static int framesNeitherDelayedNorSilent(const ZEPAudioBufferList &block, qint64 start, qint64 delay)
    {
        int off = 0;
        for (quint64 f = 0; f < block.frames(); ++f) {
            const float expected = RampGenerator::valueAt(start + static_cast<qint64>(f) - delay);
            const float value = block.valueAtFrame(f, 0);
            off += value != 0.0f && value != expected;
        }
        return off;
    }

    std::shared_ptr<ZEPAudioStream> stream;
    RampGenerator *ramp = nullptr;
    ZEPHingeAudioProcessor *hinge = nullptr;
    OfflineRenderHead *head = nullptr;
};

} // namespace

TEST_F(ZEPHingeGraph, DeliversUpstreamAudioExactlyOneLatencyLater)
{
    struct Case
    {
        const char *why;
        quint64 maxFrames;
        std::vector<quint64> blocks;
        qint64 latency;
    } cases[] = {
        {"512-frame blocks: silence first, then cycle k at cycle k + 1", 512, {512}, 512},
        {"blocks far shorter than the latency", 128, {128}, 512},
        {"changing block lengths", 128, {100, 37, 128, 1, 64}, 512},
        {"blocks above 512 frames: the latency is the longest block", 1024, {1024, 700}, 1024},
    };
    for (const auto &c : cases) {
        build(c.maxFrames);
        head->info().setHostTime(4242);
        for (int cycle = 0; head->info().sampleTime() < 6000; ++cycle) {
            const qint64 start = head->info().sampleTime();
            const ZEPAudioBufferList &block = renderBlock(c.blocks[cycle % c.blocks.size()]);
            EXPECT_EQ(framesOffDelayedRamp(block, start, c.latency), 0) << c.why << ", cycle " << cycle;
        }
        EXPECT_EQ(hinge->latency(), quint64(c.latency)) << c.why;
        EXPECT_NE(ramp->lastThread.load(), std::this_thread::get_id()) << c.why << ": upstream ran on the queue";
        EXPECT_EQ(ramp->lastHostTime.load(), 4242u) << c.why << ": the cycle's timing travels with the pull";
    }
}

TEST_F(ZEPHingeGraph, PassesThroughWhenDisabledOrNotRealTime)
{
    build(512);
    renderBlock(512);
    struct Case
    {
        const char *why;
        bool enabled;
        bool realtime;
    } cases[] = {{"disabled", false, true}, {"not real time", true, false}};
    for (const auto &c : cases) {
        hinge->setEnabled(c.enabled);
        head->info().setRealtime(c.realtime);
        const qint64 start = head->info().sampleTime();
        EXPECT_EQ(framesOffDelayedRamp(head->renderBlock(300), start, 0), 0) << c.why;
        EXPECT_EQ(hinge->latency(), 0u) << c.why;
        EXPECT_EQ(ramp->lastThread.load(), std::this_thread::get_id()) << c.why << ": pulled on the render thread";
    }
}

TEST_F(ZEPHingeGraph, RenderThreadSideAllocatesNothing)
{
    build(256);
    renderBlock(256);
    AllocationCounter counter;
    for (int i = 0; i < 200; ++i)
        renderBlock(i % 2 ? 256 : 19);
    EXPECT_EQ(counter.count(), 0u);
}

TEST_F(ZEPHingeGraph, LatePullsGiveSilenceNotOldAudio)
{
    build(512);
    for (int i = 0; i < 6; ++i) // two laps of the ring hold old ramp audio
        renderBlock(512);

    std::mutex gate;
    ramp->gate = &gate;
    {
        std::lock_guard holdUpstream(gate);
        for (int i = 0; i < 3; ++i) {
            const ZEPAudioBufferList &block = head->renderBlock(512);
            if (i > 0) { // the first block was stored before the gate closed
                EXPECT_EQ(block.magnitude(), 0.0f) << "late block " << i;
            }
        }
    }
    ASSERT_TRUE(hinge->waitForQueuedPulls(queueTimeout));
    const qint64 start = head->info().sampleTime();
    EXPECT_EQ(framesOffDelayedRamp(renderBlock(512), start, 512), 0) << "delivery resumes";
}

TEST_F(ZEPHingeGraph, DroppedPullsLeaveSilenceNotOldAudio)
{
    // 8-frame blocks: more blocks than pull slots fit while upstream hangs.
    build(8);
    for (int i = 0; i < 300; ++i)
        renderBlock(8);
    std::mutex gate;
    ramp->gate = &gate;
    int off = 0;
    {
        std::lock_guard holdUpstream(gate);
        for (int i = 0; i < 120; ++i) {
            const qint64 start = head->info().sampleTime();
            off += framesNeitherDelayedNorSilent(head->renderBlock(8), start, 512);
        }
    }
    ASSERT_TRUE(hinge->waitForQueuedPulls(queueTimeout));
    for (int i = 0; i < 200; ++i) {
        const qint64 start = head->info().sampleTime();
        off += framesNeitherDelayedNorSilent(renderBlock(8), start, 512);
    }
    EXPECT_EQ(off, 0);
    const qint64 start = head->info().sampleTime();
    EXPECT_EQ(framesOffDelayedRamp(renderBlock(8), start, 512), 0) << "delivery resumes";
}

TEST_F(ZEPHingeGraph, StartsSilentAgainAfterReinitialisation)
{
    build(512);
    for (int i = 0; i < 3; ++i)
        renderBlock(512);
    ASSERT_TRUE(stream->uninitialize());
    ASSERT_TRUE(stream->initialize());
    EXPECT_EQ(renderBlock(512).magnitude(), 0.0f);
    const qint64 start = head->info().sampleTime();
    EXPECT_EQ(framesOffDelayedRamp(renderBlock(512), start, 512), 0);
}

// Upstream stalls for four ring lengths (12 blocks of 512 against a ring
// of 512 + 2 x 512), then the queue may pull exactly one block per render
// cycle: just as fast as real time. A queue that worked through the pulls
// the stall left behind would stay 12 blocks late for good; it must follow
// the ramp again within one ring.
TEST_F(ZEPHingeGraph, AQueueThatFellBehindFollowsAgainWithinOneRing)
{
    build(512);
    for (int i = 0; i < 4; ++i)
        renderBlock(512);

    // Upstream takes one token per pull; on the way out the queue may
    // finish, so the hinge can stop it.
    struct Pacing
    {
        Pacing(RampGenerator *generator, ZEPHingeAudioProcessor *paced) : ramp(generator), hinge(paced)
        {
            ramp->tokens = &tokens;
        }
        ~Pacing()
        {
            tokens.release(100);
            EXPECT_TRUE(hinge->waitForQueuedPulls(queueTimeout));
            ramp->tokens = nullptr;
        }
        RampGenerator *ramp;
        ZEPHingeAudioProcessor *hinge;
        std::counting_semaphore<> tokens{0};
    } pacing(ramp, hinge);

    // The stall: the pull in progress hangs, the later ones wait.
    for (int i = 0; i < 12; ++i)
        head->renderBlock(512);
    const quint64 ringFrames = ZEPHingeAudioProcessor::queuedLatency + 2 * 512;
    quint64 framesUntilFollowing = 0;
    bool following = false;
    for (int i = 0; i < 12; ++i) {
        const qint64 start = head->info().sampleTime();
        const int off = framesOffDelayedRamp(head->renderBlock(512), start, 512);
        if (!following && off == 0)
            following = true;
        else if (!following)
            framesUntilFollowing += 512;
        else
            EXPECT_EQ(off, 0) << "block " << i << " after the stall, once following";
        // One pull for this cycle (the first cycle also ends the hung pull),
        // which the queue must have done before the next cycle.
        pacing.tokens.release(i == 0 ? 2 : 1);
        ASSERT_TRUE(hinge->waitForQueuedPulls(queueTimeout)) << "the queue is still behind after block " << i;
    }
    EXPECT_TRUE(following);
    EXPECT_LE(framesUntilFollowing, ringFrames);
}
