#include "audio/ZEPAudioChannelOrder.h"

#include "audio/ZEPAudioBufferList.h"

#include <gtest/gtest.h>

// 5.1 by WAVE's channel mask (LFE fourth) goes to the bundles' order (LFE
// last); every other layout, and a mask that does not name the channels,
// stays as it is.
TEST(ZEPAudioChannelOrder, BringsFiveOneIntoTheBundlesOrderAndLeavesOtherLayouts)
{
    struct Case
    {
        const char *why;
        quint32 mask;
        quint64 channels;
        std::vector<quint64> sources; // empty: as it is
    } cases[] = {
        {"5.1 with back surrounds", 0x3F, 6, {0, 1, 2, 4, 5, 3}},
        {"5.1 with side surrounds", 0x60F, 6, {0, 1, 2, 4, 5, 3}},
        {"5.1 mask on seven channels", 0x3F, 7, {}},
        {"stereo", 0x3, 2, {}},
        {"5.0", 0x37, 5, {}},
        {"7.1", 0x63F, 8, {}},
        {"no mask", 0, 6, {}},
    };
    for (const Case &c : cases) {
        const auto order = ZEPAudioChannelOrder::bundleOrderForChannelMask(c.mask, c.channels);
        EXPECT_EQ(order.sources(), c.sources) << c.why;
        EXPECT_EQ(order.isIdentity(), c.sources.empty()) << c.why;
        // Channel c of a buffer holding its own number reads the source's.
        auto buffer = ZEPAudioBufferList::create(c.channels, 3);
        ASSERT_TRUE(buffer);
        for (quint64 channel = 0; channel < c.channels; ++channel)
            for (quint64 frame = 0; frame < 3; ++frame)
                buffer->setValue(float(channel), frame, channel);
        order.apply(*buffer);
        for (quint64 channel = 0; channel < c.channels; ++channel)
            EXPECT_EQ(buffer->valueAtFrame(2, channel), float(c.sources.empty() ? channel : c.sources[channel]))
                << c.why << ", channel " << channel;
    }
}

// Speakers named one by one (Vorbis, CAF's channel layouts) give the
// same orders: a 5.1 set of six, each position once, is reordered; any
// other list stays as it is.
TEST(ZEPAudioChannelOrder, BringsFiveOneNamedSpeakerBySpeakerIntoTheBundlesOrder)
{
    using S = ZEPAudioChannelOrder::Speaker;
    struct Case
    {
        const char *why;
        std::vector<quint32> speakers;
        std::vector<quint64> sources; // empty: as it is
    } cases[] = {
        {"Vorbis 5.1: L C R Ls Rs LFE",
         {S::FrontLeft, S::FrontCenter, S::FrontRight, S::BackLeft, S::BackRight, S::LowFrequency},
         {0, 2, 1, 3, 4, 5}},
        {"centre first: C L R Ls Rs LFE",
         {S::FrontCenter, S::FrontLeft, S::FrontRight, S::SideLeft, S::SideRight, S::LowFrequency},
         {1, 2, 0, 3, 4, 5}},
        {"already the bundles' order",
         {S::FrontLeft, S::FrontRight, S::FrontCenter, S::SideLeft, S::SideRight, S::LowFrequency},
         {}},
        {"a channel without a position",
         {S::FrontLeft, S::FrontRight, S::FrontCenter, S::SideLeft, S::SideRight, 0},
         {}},
        {"one channel named for two positions",
         {S::FrontLeft | S::FrontRight, S::FrontCenter, S::LowFrequency, S::SideLeft, S::SideRight, 0},
         {}},
        {"a position twice",
         {S::FrontLeft, S::FrontLeft, S::FrontRight, S::FrontCenter, S::SideLeft, S::SideRight, S::LowFrequency},
         {}},
        {"back and side mixed",
         {S::FrontLeft, S::FrontRight, S::FrontCenter, S::BackLeft, S::SideRight, S::LowFrequency},
         {}},
        {"none", {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZEPAudioChannelOrder::bundleOrderForSpeakers(c.speakers).sources(), c.sources) << c.why;
    EXPECT_EQ(ZEPAudioChannelOrder::speakersOfChannelMask(0x60F, 6),
              (std::vector<quint32>{S::FrontLeft, S::FrontRight, S::FrontCenter, S::LowFrequency, S::SideLeft,
                                    S::SideRight}));
    EXPECT_TRUE(ZEPAudioChannelOrder::speakersOfChannelMask(0x3F, 5).empty());
}
