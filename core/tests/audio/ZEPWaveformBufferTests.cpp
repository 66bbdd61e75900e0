/*
 * Checks a store of positive and negative peaks per channel and frame, kept in one inner buffer.
 * Channel c's positive values are inner buffer 2c and its negative ones 2c + 1, so two channels
 * make four inner buffers. The tests write through the setters and read back through both the
 * wrapper and the inner buffer, then cover scaling, the frame count against the capacity, and
 * creation that fails.
 */
#include "audio/ZEPWaveformBuffer.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ZEPWaveformBuffer, HalvesAreSeparateInnerBuffers)
{
    ZEPWaveformBuffer overview(2, 4);
    ASSERT_TRUE(overview.buffer());
    EXPECT_EQ(overview.numberOfChannels(), 2u);
    EXPECT_EQ(overview.buffer()->numberOfBuffers(), 4u);
    EXPECT_EQ(overview.frameCapacity(), 4u);

    overview.setPositiveValue(0.75f, 2, 1);
    overview.setNegativeValue(-0.5f, 3, 1);
    overview.setPositiveValue(0.25f, 0);
    EXPECT_EQ(overview.buffer()->valueAtFrame(2, 2), 0.75f);
    EXPECT_EQ(overview.buffer()->valueAtFrame(3, 3), -0.5f) << "channel 1's negative half is inner buffer 3";
    EXPECT_EQ(overview.positiveValuesForChannel(0)[0], 0.25f);
    EXPECT_EQ(overview.negativeValuesForChannel(1), overview.buffer()->channel(3));
    EXPECT_EQ(overview.positiveValuesForChannel(2), nullptr);
    EXPECT_EQ(overview.positiveValueAtFrame(4, 1), 0.0f) << "beyond the capacity";
    EXPECT_EQ(overview.negativeValueAtFrame(0, 5), 0.0f) << "beyond the last channel";
    // Either store would raise the maximum from 0.75 to 1.0 if it landed in some valid place, so
    // the one check below covers both.
    overview.setNegativeValue(1.0f, 0, std::numeric_limits<quint64>::max());
    overview.setPositiveValue(1.0f, 99, 0);
    EXPECT_EQ(overview.buffer()->maximum(), 0.75f) << "stores out of bounds are ignored";
}

TEST(ZEPWaveformBuffer, ScalingAndFrames)
{
    ZEPWaveformBuffer overview(2, 4);
    for (quint64 c = 0; c < 2; ++c)
        for (quint64 f = 0; f < 4; ++f) {
            overview.setPositiveValue(1.0f, f, c);
            overview.setNegativeValue(-1.0f, f, c);
        }
    ZEPErrorRef error;
    EXPECT_TRUE(overview.setFrames(2, &error));
    EXPECT_FALSE(error);
    // One factor per frame, shared by the channels: frame 0 goes from 1 to 2, frame 1 from -1 to
    // -0.5. Frame 2 lies past the two current frames and stays 1.
    const float scalars[] = {2.0f, 0.5f};
    overview.scaleWithScalars(scalars);
    for (quint64 c = 0; c < 2; ++c) {
        EXPECT_EQ(overview.positiveValueAtFrame(0, c), 2.0f);
        EXPECT_EQ(overview.negativeValueAtFrame(1, c), -0.5f);
        EXPECT_EQ(overview.positiveValueAtFrame(2, c), 1.0f) << "beyond the current frames";
    }
    overview.scale(0.5f);
    EXPECT_EQ(overview.negativeValueAtFrame(0, 1), -1.0f);

    EXPECT_FALSE(overview.setFrames(5, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(overview.frames(), 2u);
    overview.setRange({100, 400});
    EXPECT_EQ(overview.range(), (_NSLongRange{100, 400}));
    overview.clear();
    EXPECT_EQ(overview.positiveValueAtFrame(0, 0), 0.0f);
}

// Without storage the buffer still exists; queries give 0 and changes do
// nothing.
TEST(ZEPWaveformBuffer, WithoutStorage)
{
    // The second count is 2^63: doubled for the two halves it wraps to 0 in 64 bits, so the size
    // has to be checked before multiplying.
    for (quint64 channels : {quint64(0), std::numeric_limits<quint64>::max() / 2 + 1}) {
        ZEPErrorRef error;
        ZEPWaveformBuffer overview(channels, 16, &error);
        ASSERT_TRUE(error) << channels;
        EXPECT_EQ(overview.buffer(), nullptr);
        EXPECT_EQ(overview.numberOfChannels(), 0u);
        EXPECT_EQ(overview.frames(), 0u);
        EXPECT_EQ(overview.positiveValuesForChannel(0), nullptr);
        overview.setPositiveValue(1.0f, 0);
        overview.scale(2.0f);
        EXPECT_FALSE(overview.setFrames(1));
        EXPECT_EQ(overview.positiveValueAtFrame(0), 0.0f);
    }
}
