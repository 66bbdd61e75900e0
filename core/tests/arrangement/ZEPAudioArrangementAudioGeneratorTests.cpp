/*
 * Checks how the arrangement generator turns edits into played blocks, using a fixture that
 * supplies the arrangement, the output, the render info and the disk loads. A typical test
 * initialises the fixture, prepares a play position, waits for the loads this starts and then
 * renders blocks by frame number. The wait matters, as a real-time block can only be compared once
 * its buffers are filled. The render info is shared, so switching it to offline or reverse affects
 * the later renders of that fixture.
 */
#include "arrangement/ZEPAudioArrangementAudioGenerator.h"

#include "support/AllocationCounter.h"
#include "support/ArrangementPlaybackFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Role = ZEPAudioArrangementAudioGenerator::Role;

// Where one playback buffer should sit: its first frame and its role. The length is not held here
// because the test expects 100 frames for each buffer.
struct Layout
{
    quint64 location;
    Role role;
};

// The frames of a block, channel after channel.
std::vector<float> framesOf(const ZEPAudioBufferList &block)
{
    // Value k is frame k % frames of channel k / frames: with two channels of 64 frames, index 70
    // is frame 6 of channel 1. A failed comparison reports such an index.
    std::vector<float> frames;
    for (quint64 c = 0; c < block.numberOfChannels(); ++c)
        for (quint64 f = 0; f < block.frames(); ++f)
            frames.push_back(block.valueAtFrame(f, c));
    return frames;
}

} // namespace

TEST(ZEPAudioArrangementAudioGenerator, PreparingLaysTheBuffersOutAroundTheFrame)
{
    struct Case
    {
        quint64 frame;
        std::array<Layout, 3> layout;
    };
    // From frame 250 the current buffer starts at the frame itself, with its neighbours at 150 and
    // 350. Frame 10 has fewer than 100 frames before it, so the current buffer starts at 0 and the
    // previous role goes to the buffer at 200. Frame 100 is the first with room for a full buffer
    // before it.
    const Case cases[] = {
        {250, {{{150, Role::Previous}, {250, Role::Current}, {350, Role::Next}}}},
        {10, {{{0, Role::Current}, {100, Role::Next}, {200, Role::Previous}}}},
        {100, {{{0, Role::Previous}, {100, Role::Current}, {200, Role::Next}}}},
    };
    ArrangementPlaybackFixture fixture;
    fixture.initialize();
    for (const Case &c : cases) {
        fixture.generator->prepareForPlaybackFromFrame(c.frame);
        for (quint64 i = 0; i < 3; ++i) {
            const auto *buffer = fixture.generator->playbackBufferAtIndex(i);
            EXPECT_EQ(buffer->range(), (_NSLongRange{c.layout[i].location, 100})) << c.frame << ", buffer " << i;
            EXPECT_EQ(buffer->role(), c.layout[i].role) << c.frame << ", buffer " << i;
        }
        // The next case uses the same fixture, so the loads of this layout finish before another
        // is prepared.
        EXPECT_TRUE(fixture.waitForLoads()) << c.frame;
    }
}

TEST(ZEPAudioArrangementAudioGenerator, RealTimePlaybackEqualsOfflineRendering)
{
    ArrangementPlaybackFixture fixture;
    fixture.initialize();
    fixture.generator->prepareForPlaybackFromLocation(0.0);
    ASSERT_TRUE(fixture.waitForLoads());
    // Blocks of 64 frames straddle the 100-frame buffers; each rotation's
    // load lands before the next block here.
    std::vector<float> played;
    std::vector<std::vector<float>> blocks;
    for (qint64 frame = 0; frame < 1000; frame += 64) {
        blocks.push_back(framesOf(fixture.render(frame)));
        ASSERT_TRUE(fixture.waitForLoads());
    }
    fixture.info.setRealtime(false);
    // Two silent renders would agree as well, so more than 1000 values of the offline pass must
    // differ from zero.
    quint64 audible = 0;
    for (qint64 frame = 0, i = 0; frame < 1000; frame += 64, ++i) {
        const std::vector<float> offline = framesOf(fixture.render(frame));
        const std::vector<float> &realTime = blocks[std::size_t(i)];
        ASSERT_EQ(realTime.size(), offline.size());
        // Fade ramps start from each request's own position: the two may
        // differ in the last bits of a float.
        for (std::size_t k = 0; k < offline.size(); ++k)
            ASSERT_NEAR(realTime[k], offline[k], 1e-6) << "block at " << frame << ", value " << k;
        for (const float value : offline)
            audible += value != 0.0f;
    }
    EXPECT_GT(audible, 1000u);
    // Offline is the channels' own mix.
    const std::vector<float> mixed = fixture.mix({0.128, 0.064}, 1000, 1);
    const ZEPAudioBufferList &offline = fixture.render(128);
    for (quint64 f = 0; f < 64; ++f)
        ASSERT_EQ(offline.valueAtFrame(f, 1), mixed[f]) << f;
}

TEST(ZEPAudioArrangementAudioGenerator, PlaysUntilTheArrangementsEndAsItChanges)
{
    ArrangementPlaybackFixture fixture;
    fixture.initialize();
    fixture.generator->prepareForPlaybackFromFrame(900);
    ASSERT_TRUE(fixture.waitForLoads());
    EXPECT_EQ(fixture.render(950).maximum(), 0.0f); // past the end at 0.9 s
    // The new edit covers 0.9 s to 1.1 s, frames 900 to 1099, so frame 950 now lies inside the
    // arrangement.
    fixture.addEdit(fixture.ramp, 0.9, 0.2);
    fixture.generator->prepareForPlaybackFromFrame(900); // the loaded buffers are stale
    ASSERT_TRUE(fixture.waitForLoads());
    EXPECT_GT(fixture.render(950).maximum(), 0.0f);
}

TEST(ZEPAudioArrangementAudioGenerator, InitialisationRefusesOtherChannelsAndRates)
{
    struct Case
    {
        const char *name;
        quint64 outputChannels;
        double assetRate;
        qint64 code;
    };
    // Each case departs in one value: one output channel against the arrangement's two gives code
    // 1, and an asset at 2000 Hz with a matching channel count gives code 2.
    for (const Case &c : {Case{"channels", 1, 1000, 1}, Case{"rate", 2, 2000, 2}}) {
        ArrangementPlaybackFixture fixture;
        fixture.output.setNumberOfChannels(c.outputChannels);
        fixture.addEdit(fixture.addSignal(10, c.assetRate, [](quint64) { return 0.0f; }), 0, 1.0, 0, 1);
        fixture.channel(1).removeObjectFromEditsAtIndex(0); // the new edit is the channel's first now
        ZEPErrorRef error;
        EXPECT_FALSE(fixture.generator->initializeForRender(&error)) << c.name;
        // Stops here when no error was set, since the next line dereferences it.
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(error->code(), c.code) << c.name;
    }
    // An arrangement without channels plays into an output without any.
    ArrangementPlaybackFixture fixture;
    fixture.generator->setArrangement(ZEPAudioArrangement::arrangement());
    fixture.output.setNumberOfChannels(0);
    EXPECT_TRUE(fixture.generator->initializeForRender());
    EXPECT_EQ(fixture.generator->playbackBufferAtIndex(0), nullptr);
}

TEST(ZEPAudioArrangementAudioGenerator, SettingsCarryTheArrangement)
{
    ArrangementPlaybackFixture fixture;
    const QVariantMap settings = fixture.generator->settings();
    auto other = ZEPAudioProcessor::make<ZEPAudioArrangementAudioGenerator>();
    EXPECT_TRUE(other->setSettings(settings));
    EXPECT_TRUE(other->arrangement()->isEqual(*fixture.arrangement));
    EXPECT_EQ(other->arrangement()->countOfChannels(), 2u);
}

TEST(ZEPAudioArrangementAudioGenerator, RenderAllocatesNothing)
{
    ArrangementPlaybackFixture fixture;
    fixture.initialize();
    fixture.generator->prepareForPlaybackFromFrame(0);
    // One render runs before the counter exists, so whatever the first block sets up is not
    // counted. Nothing waits for the loads: a render must not allocate whether or not its buffers
    // have arrived.
    fixture.render(0);
    AllocationCounter counter;
    for (qint64 frame = 0; frame < 900; frame += 64)
        fixture.render(frame);
    fixture.render(700); // in no buffer: a new layout
    fixture.info.setReverse(true);
    // Renders at 700, 550, 400, 250 and 100. Steps of 150 frames are longer than a 100-frame
    // buffer, so the positions jump rather than run on.
    for (qint64 frame = 700; frame > 0; frame -= 150)
        fixture.render(frame);
    EXPECT_EQ(counter.count(), 0u);
}

TEST(ZEPAudioArrangementAudioGenerator, FadesTheFirstBlockInInRealTimeOnly)
{
    struct Case
    {
        const char *name;
        bool realtime;
        bool antiClick;
        bool faded;
    };
    for (const Case &c : {Case{"real time", true, true, true}, Case{"without anti-click", true, false, false},
                          Case{"offline", false, true, false}}) {
        ArrangementPlaybackFixture fixture;
        fixture.initialize();
        fixture.generator->setAntiClickOnStart(c.antiClick);
        fixture.generator->prepareForPlaybackFromFrame(300);
        ASSERT_TRUE(fixture.waitForLoads());
        fixture.info.setRealtime(c.realtime);
        // A fade-in starts from a gain of zero, so the first sample is exactly 0 when the block is
        // faded and the signal's own nonzero value when it is not.
        EXPECT_EQ(fixture.render(300).valueAtFrame(0, 0) == 0.0f, c.faded) << c.name;
        EXPECT_NE(fixture.render(364).valueAtFrame(0, 0), 0.0f) << c.name; // running on: no fade
        // A preparation while running (a seek) fades its first block in too.
        fixture.generator->prepareForPlaybackFromFrame(400);
        ASSERT_TRUE(fixture.waitForLoads());
        EXPECT_EQ(fixture.render(400).valueAtFrame(0, 0) == 0.0f, c.faded) << c.name << " after a seek";
    }
}
