/*
 * Checks a transport processor that renders the graph above it in pieces, cut where a landmark
 * stops, jumps or turns the direction. The time line generator writes frame t as t + 1 and logs
 * its calls, so the output shows which transport frame was played and the log shows how the block
 * was cut. Landmarks are placed in seconds; at 48 kHz, 0.01 s is frame 480. Landmarks, position
 * and direction are set before the conductor starts and a block is rendered. Rendering changes the
 * state at once, while observers hear of it later from the main event loop.
 */
#include "support/AllocationCounter.h"
#include "support/EventLoopWait.h"
#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioAutomation.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "graph/ZEPConductorAudioProcessorDelegate.h"
#include "graph/ZEPConductorLandmark.h"
#include "graph/ZEPDelayAudioProcessor.h"
#include "graph/ZEPFaderAudioProcessor.h"
#include "graph/ZEPLevelMeterAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct CountingDelegate : ZEPConductorAudioProcessorDelegate
{
    void conductorDidStop(ZEPConductorAudioProcessor *conductor) noexcept override
    {
        ++calls;
        last = conductor;
    }
    int calls = 0;
    ZEPConductorAudioProcessor *last = nullptr;
};

class ActionLandmark : public ZEPConductorLandmark
{
public:
    void action() noexcept override { ++actions; }
    bool hasAction() const noexcept override { return true; }
    int actions = 0;
};

std::shared_ptr<ZEPConductorLandmark> landmarkAt(double seconds)
{
    auto landmark = ZEPConductorLandmark::landmark();
    landmark->setLocation(seconds);
    return landmark;
}

// Time line -> conductor -> head, one channel, 48 kHz, blocks of 512.
struct ConductorChain : TimeLineChain
{
    ConductorChain() : TimeLineChain("TimeLineGenerator", {QVariantMap{{"class", "ZEPConductorAudioProcessor"}}}) {}
    // Index 0 is the first processor after the generator; in a longer chain the index follows the
    // order of the list passed to the constructor.
    ZEPConductorAudioProcessor &conductor() const { return *processorAs<ZEPConductorAudioProcessor>(0); }
    void add(const std::shared_ptr<ZEPConductorLandmark> &landmark)
    {
        // Appends, so landmarks keep the order in which a test adds them; that order decides which
        // one wins at the same frame.
        conductor().insertObjectInLandmarksAtIndex(landmark, conductor().countOfLandmarks());
    }
};

// The time line's sample for transport frame t.
float at(qint64 t)
{
    // The added 1 keeps frame 0 distinct from silence, which is 0. Frame -1 would look like
    // silence.
    return float(t + 1);
}

} // namespace

TEST(ZEPConductorAudioProcessor, StopLandmarkEndsTheBlockAndTellsTheDelegateOnce)
{
    ConductorChain chain;
    ASSERT_TRUE(chain.stream);
    CountingDelegate delegate;
    chain.conductor().setDelegate(&delegate);
    auto stop = landmarkAt(0.01); // frame 480
    stop->setStopWhenForward(true);
    chain.add(stop);
    chain.conductor().start();

    // The conductor asks upstream for 480 frames only and leaves the other 32 silent, and its
    // position stays at the landmark instead of moving on to 512.
    const ZEPAudioBufferList &block = chain.renderBlock(512);
    EXPECT_EQ(block.valueAtFrame(0), at(0));
    EXPECT_EQ(block.valueAtFrame(479), at(479));
    EXPECT_EQ(block.valueAtFrame(480), 0.0f);
    EXPECT_EQ(block.valueAtFrame(511), 0.0f);
    EXPECT_EQ(chain.conductor().currentSampleFrame(), 480);
    EXPECT_FALSE(chain.conductor().isRunning());
    EXPECT_EQ(delegate.calls, 1);
    EXPECT_EQ(delegate.last, &chain.conductor());

    // Stopped, the upstream still renders, told the transport is stopped.
    chain.renderBlock(512);
    EXPECT_EQ(delegate.calls, 1);
    const auto &calls = chain.timeLine()->calls;
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].frames, 480u);
    EXPECT_TRUE(calls[0].running);
    EXPECT_FALSE(calls[1].running);
    EXPECT_EQ(calls[1].conductor, &chain.conductor());

    // Started again at the landmark, it plays on past it.
    chain.conductor().start();
    const ZEPAudioBufferList &next = chain.renderBlock(512);
    // The landmark at 480 does not act on a piece that begins on it; otherwise the transport could
    // not get away from the spot. The block covers 480 to 480 + 511 = 991.
    EXPECT_EQ(next.valueAtFrame(0), at(480));
    EXPECT_EQ(next.valueAtFrame(511), at(991));
    EXPECT_TRUE(chain.conductor().isRunning());
    EXPECT_EQ(delegate.calls, 1);
}

TEST(ZEPConductorAudioProcessor, LandmarkSequences)
{
    // Each case: landmarks, start frame, direction; then the expected
    // transport frame of output frames 0, 99, 100 and 511 (-1: silence),
    // the end position and direction.
    struct Mark
    {
        double seconds;
        // A '-' among the letters disables the landmark.
        const char *flags; // 's'top, 'j'ump, 'r'everse; upper case: when reverse
        // In seconds, like the location: 1 means frame 48000.
        double jumpTo;
    };
    // In rows with landmarks the first cut comes 100 frames after the start, between output frames
    // 99 and 100. In the first row 47900 + 100 reaches 48000, so output frame 100 plays 0 and
    // output frame 511 plays 411, which leaves the position at 412.
    struct Case
    {
        const char *why;
        std::vector<Mark> marks;
        qint64 start;
        bool reverse;
        // Transport frames may be negative: turning round at 100 plays 99 downwards, so output
        // frame 511 gives 99 - 411 = -312.
        qint64 frames[4];
        // The position is a boundary between frames. Backward from 1000 the first frame played is
        // 999, and after 512 frames the last one played and the position are both 488; forward,
        // the position is one past the last frame played.
        qint64 endFrame;
        bool endReverse;
    } cases[] = {
        {"jump at 1 s to 0, seamless", {{1.0, "j", 0}}, 47900, false, {47900, 47999, 0, 411}, 412, false},
        {"jump to where the piece started keeps looping",
         {{100.0 / 48000, "j", 0}},
         0,
         false,
         {0, 99, 0, 11},
         12,
         false},
        {"same frame: the later stop wins",
         {{100.0 / 48000, "j", 1}, {100.0 / 48000, "s", 0}},
         0,
         false,
         {0, 99, -1, -1},
         100,
         false},
        {"same frame: the later jump wins",
         {{100.0 / 48000, "s", 0}, {100.0 / 48000, "j", 1}},
         0,
         false,
         {0, 99, 48000, 48411},
         48412,
         false},
        {"backward from frame 1000", {}, 1000, true, {999, 900, 899, 488}, 488, true},
        {"turn round at frame 100", {{100.0 / 48000, "r", 0}}, 0, false, {0, 99, 99, -312}, -312, true},
        {"backward stop", {{900.0 / 48000, "S", 0}}, 1000, true, {999, 900, -1, -1}, 900, true},
        {"backward jump", {{900.0 / 48000, "J", 1}}, 1000, true, {999, 900, 47999, 47588}, 47588, true},
        {"turn round backward at frame 900", {{900.0 / 48000, "R", 0}}, 1000, true, {999, 900, 900, 1311}, 1312, false},
        {"forward flags ignored backward", {{900.0 / 48000, "sjr", 0}}, 1000, true, {999, 900, 899, 488}, 488, true},
        {"disabled landmark ignored", {{100.0 / 48000, "-s", 0}}, 0, false, {0, 99, 100, 511}, 512, false},
    };
    for (const Case &c : cases) {
        ConductorChain chain;
        ZEPConductorAudioProcessor &conductor = chain.conductor();
        for (const Mark &m : c.marks) {
            auto landmark = landmarkAt(m.seconds);
            const QString flags = QString::fromLatin1(m.flags);
            landmark->setEnabled(!flags.contains('-'));
            landmark->setStopWhenForward(flags.contains('s'));
            landmark->setJumpWhenForward(flags.contains('j'));
            landmark->setReverseDirectionWhenForward(flags.contains('r'));
            landmark->setStopWhenReverse(flags.contains('S'));
            landmark->setJumpWhenReverse(flags.contains('J'));
            landmark->setReverseDirectionWhenReverse(flags.contains('R'));
            landmark->setJumpLocation(m.jumpTo);
            chain.add(landmark);
        }
        conductor.setLocation(double(c.start) / 48000);
        conductor.setReverse(c.reverse);
        conductor.start();
        const ZEPAudioBufferList &block = chain.renderBlock(512);
        // Output frames 99 and 100 lie on either side of the cut, and 511 shows where the last
        // piece ended up: in the 100-frame loop that is 511 - 5 x 100 = 11.
        const quint64 probes[4] = {0, 99, 100, 511};
        // Only -1 stands for silence in the table; the other negative entry is a real transport
        // frame, so -312 is expected as the sample -311.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(block.valueAtFrame(probes[i]), c.frames[i] < -1000 || c.frames[i] == -1 ? 0.0f : at(c.frames[i]))
                << c.why << ", output frame " << probes[i];
        EXPECT_EQ(conductor.currentSampleFrame(), c.endFrame) << c.why;
        EXPECT_EQ(conductor.isReverse(), c.endReverse) << c.why;
    }
}

TEST(ZEPConductorAudioProcessor, BackwardPiecesRenderUpstreamReversed)
{
    ConductorChain chain;
    chain.conductor().setLocation(1000.0 / 48000);
    chain.conductor().setReverse(true);
    chain.conductor().start();
    // Going backward from 1000, 512 frames cover 999 down to 488. Upstream gets one request for
    // the whole stretch, with its lowest frame and the reverse flag.
    chain.renderBlock(512);
    const auto &calls = chain.timeLine()->calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].sampleTime, 488); // the piece's lowest frame
    EXPECT_TRUE(calls[0].reverse);
    EXPECT_FALSE(calls[0].realtime); // an offline cycle stays offline upstream
}

TEST(ZEPConductorAudioProcessor, ActionLandmarksAreCalledWithoutSplittingTheBlock)
{
    ConductorChain chain;
    auto action = ZEPConductorLandmark::landmark<ActionLandmark>();
    action->setLocation(100.0 / 48000);
    chain.add(action);
    // A stop further on in the same block still stops the transport.
    auto stop = landmarkAt(300.0 / 48000);
    stop->setStopWhenForward(true);
    chain.add(stop);
    chain.conductor().start();
    chain.renderBlock(512);
    EXPECT_EQ(action->actions, 1);
    EXPECT_EQ(chain.conductor().currentSampleFrame(), 300);
    ASSERT_EQ(chain.timeLine()->calls.size(), 1u);
    // 300 frames in a single call: the stop at 300 cut the block, the action at 100 did not.
    EXPECT_EQ(chain.timeLine()->calls[0].frames, 300u);

    // Alone, it does not split the block.
    chain.conductor().removeObjectFromLandmarksAtIndex(1);
    chain.conductor().setLocation(0);
    chain.conductor().start();
    chain.renderBlock(512);
    EXPECT_EQ(action->actions, 2);
    ASSERT_EQ(chain.timeLine()->calls.size(), 2u);
    EXPECT_EQ(chain.timeLine()->calls[1].frames, 512u);
}

TEST(ZEPConductorAudioProcessor, PositionSurvivesARateChange)
{
    auto conductor = ZEPAudioProcessor::make<ZEPConductorAudioProcessor>();
    EXPECT_EQ(conductor->currentSampleRate(), 44100.0);
    conductor->setLocation(2.0);
    EXPECT_EQ(conductor->currentSampleFrame(), 88200);
    ZEPAudioConnection output;
    output.setSampleRate(48000);
    output.setNumberOfChannels(1);
    output.setMaxFrames(512);
    conductor->outputBus()->setConnection(&output);
    // Initialising takes over the connection's rate. The seconds are kept and the frame is worked
    // out anew: 2.0 s is 88200 frames at 44100 and 96000 at 48000.
    ASSERT_TRUE(conductor->initializeForRender());
    EXPECT_EQ(conductor->currentSampleFrame(), 96000);
    EXPECT_EQ(conductor->location(), 2.0);
    EXPECT_EQ(conductor->conductorInfo().sampleTime(), 96000);
    EXPECT_EQ(conductor->conductorInfo().conductor(), conductor.get());

    // Without a render buffer (no channels) a running render is silent.
    output.setNumberOfChannels(0);
    ASSERT_TRUE(conductor->initializeForRender());
    conductor->start();
    auto buffer = ZEPAudioBufferList::create(1, 64);
    buffer->setValue(3.0f, 10);
    ZEPAudioStreamRenderInfo info;
    conductor->render(*buffer, *conductor->outputBus(), info);
    EXPECT_EQ(buffer->magnitude(), 0.0f);
    // output was declared after conductor and is destroyed first, so the bus lets go of it while
    // it still exists.
    conductor->outputBus()->setConnection(nullptr);
}

TEST(ZEPConductorAudioProcessor, LandmarkListAndDescription)
{
    auto conductor = ZEPAudioProcessor::make<ZEPConductorAudioProcessor>();
    std::vector<ZEPObservedChange> changes;
    conductor->addObserver("landmarks", [&](const ZEPObservedChange &c) { changes.push_back(c); });
    auto a = landmarkAt(1.5), b = landmarkAt(2.5);
    conductor->insertLandmarks({a, b}, {0, 1});
    conductor->insertObjectInLandmarksAtIndex(landmarkAt(0), 0);
    EXPECT_EQ(conductor->countOfLandmarks(), 3u);
    EXPECT_EQ(conductor->indexOfObjectInLandmarks(a.get()), 1);
    // 7 is past the end and is ignored; the reported indexes are then only 0 and 2.
    conductor->removeLandmarksAtIndexes({0, 2, 7});
    EXPECT_EQ(conductor->countOfLandmarks(), 1u);
    EXPECT_EQ(conductor->objectInLandmarksAtIndex(0), a);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].kind, ZEPObservedChange::Kind::Insertion);
    EXPECT_EQ(changes[0].indexes, (ZEPIndexes{0, 1}));
    EXPECT_EQ(changes[2].kind, ZEPObservedChange::Kind::Removal);
    EXPECT_EQ(changes[2].indexes, (ZEPIndexes{0, 2}));
    // oldValues runs parallel to indexes: entry 1 belongs to index 2, which held b.
    EXPECT_EQ(changes[2].oldValues[1].value<std::shared_ptr<ZEPConductorLandmark>>(), b);

    a->setStopWhenReverse(true);
    a->setJumpLocation(0.25);
    // The pairs read forward/reverse, so the 0/1 after stop is the reverse flag just set.
    EXPECT_EQ(a->description(), "location: 1.500000, stop: 0/1, jump: 0/0, jumpLocation: 0.250000, "
                                "reverseDirection: 0/0");
    EXPECT_FALSE(a->countsForward());
    EXPECT_TRUE(a->countsReverse());
    a->setEnabled(false);
    EXPECT_FALSE(a->countsReverse());
}

TEST(ZEPConductorAudioProcessor, RunningAndLocationAreAnnouncedOffTheRenderThread)
{
    ConductorChain chain;
    ZEPConductorAudioProcessor &conductor = chain.conductor();
    std::vector<bool> running;
    std::vector<double> locations;
    conductor.addObserver("running", [&](const ZEPObservedChange &c) { running.push_back(c.newValue.toBool()); });
    conductor.addObserver("location", [&](const ZEPObservedChange &c) { locations.push_back(c.newValue.toDouble()); });
    auto stop = landmarkAt(0.02); // frame 960
    stop->setStopWhenForward(true);
    chain.add(stop);

    conductor.setLocation(0.01);
    conductor.start();
    // Changes made by calls on this thread are announced before the calls return.
    EXPECT_EQ(locations, std::vector<double>{0.01});
    EXPECT_EQ(running, std::vector<bool>{true});

    // Renders announce nothing themselves; the main-queue poll does.
    chain.renderBlock(512);
    EXPECT_EQ(locations.size(), 1u);
    EXPECT_FALSE(conductor.isRunning());
    ASSERT_TRUE(spinMainLoopUntil([&] { return running.size() == 2; }));
    EXPECT_EQ(running.back(), false);
    EXPECT_EQ(locations.back(), 0.02);

    // Nothing changed since: nothing more is announced.
    conductor.announceChanges();
    EXPECT_EQ(running.size(), 2u);
    conductor.stop(); // not running: no-op
    EXPECT_EQ(running.size(), 2u);
}

TEST(ZEPConductorAudioProcessor, RenderCyclesOfTheTransportProcessorsAllocateNothing)
{
    // time line -> fader (automated) -> delay -> level meter -> conductor,
    // looping over 0.1 s with a jump; offline and in real time.
    for (bool realtime : {false, true}) {
        TimeLineChain chain("TimeLineGenerator",
                            {QVariantMap{{"class", "ZEPFaderAudioProcessor"}},
                             QVariantMap{{"class", "ZEPDelayAudioProcessor"}},
                             QVariantMap{{"class", "ZEPLevelMeterAudioProcessor"}},
                             QVariantMap{{"class", "ZEPConductorAudioProcessor"}}},
                            2, 512, realtime);
        ASSERT_TRUE(chain.stream);
        auto &fader = *chain.processorAs<ZEPFaderAudioProcessor>(0);
        for (const char *key : {"gain", "scalar", "frequency"}) {
            auto automation = ZEPAudioAutomation::automation();
            automation->setParameterKey(key);
            // The automations run from 0.01 s to 0.06 s, within the 0.1 s loop, so a full pass
            // goes into and out of them.
            automation->setLocation(0.01);
            automation->setLength(0.05);
            automation->setMaximum(1);
            fader.insertAutomations({automation}, {0});
        }
        // A delay of 300 frames is longer than the 97-frame blocks and shorter than the 512-frame
        // ones, so both cases are covered.
        chain.processorAs<ZEPDelayAudioProcessor>(1)->setFrameDelay(300);
        auto &conductor = *chain.processorAs<ZEPConductorAudioProcessor>(3);
        auto loop = landmarkAt(0.1);
        loop->setJumpWhenForward(true);
        auto action = ZEPConductorLandmark::landmark<ActionLandmark>();
        action->setLocation(0.05);
        conductor.insertLandmarks({loop, action}, {0, 1});
        conductor.start();
        chain.renderBlock(512);

        AllocationCounter counter;
        for (int i = 0; i < 300; ++i) {
            if (i == 150)
                fader.setGain(-3.0f);
            chain.renderBlock(i % 3 ? 512 : 97);
        }
        EXPECT_EQ(counter.count(), 0u) << (realtime ? "real time" : "offline");
        // The counted blocks and the one before them hold 112612 frames, about 23 passes of 4800,
        // so the jump and the action were exercised many times.
        EXPECT_GT(action->actions, 10);
        // A level above 0 shows that a signal reached the meter, so the zero count does not come
        // from an idle chain.
        EXPECT_GT(chain.processorAs<ZEPLevelMeterAudioProcessor>(2)->level(), 0.0f);
    }
}
