#include "support/TimeLineChain.h"

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioConnection.h"
#include "graph/ZEPDelayAudioProcessor.h"

#include <gtest/gtest.h>

#include <limits>

TEST(ZEPDelayAudioProcessor, DelayIsBoundedWhenSet)
{
    auto delay = ZEPAudioProcessor::make<ZEPDelayAudioProcessor>();
    EXPECT_EQ(delay->maximumFrameDelay(), 48000u);
    EXPECT_EQ(delay->frameDelay(), 0u);
    delay->setFrameDelay(100000);
    EXPECT_EQ(delay->frameDelay(), 48000u);
    delay->setMaximumFrameDelay(100);
    EXPECT_EQ(delay->frameDelay(), 48000u); // the bound applies to later calls
    delay->setFrameDelay(101);
    EXPECT_EQ(delay->frameDelay(), 100u);
}

TEST(ZEPDelayAudioProcessor, OutputFrameKIsInputFrameKMinusTheDelay)
{
    // The time line's sample for input frame i is i + 1 (and + 1000 on the
    // second channel), so silence marks the frames before the delay.
    struct Case
    {
        quint64 delay;
        quint64 block;
    } cases[] = {{0, 512}, {1, 512}, {10, 512}, {511, 512}, {512, 512}, {700, 37}, {48000, 512}, {48000, 500}};
    for (const Case &c : cases) {
        TimeLineChain chain("TimeLineGenerator", {QVariantMap{{"class", "ZEPDelayAudioProcessor"}}}, 2);
        ASSERT_TRUE(chain.stream);
        chain.processorAs<ZEPDelayAudioProcessor>(0)->setFrameDelay(c.delay);
        quint64 frame = 0;
        while (frame < c.delay + 3 * c.block) {
            const ZEPAudioBufferList &out = chain.renderBlock(c.block);
            for (quint64 j = 0; j < c.block; ++j, ++frame) {
                const float expected = frame < c.delay ? 0.0f : float(frame - c.delay + 1);
                ASSERT_EQ(out.valueAtFrame(j, 0), expected) << "delay " << c.delay << " frame " << frame;
                ASSERT_EQ(out.valueAtFrame(j, 1), expected == 0 ? 0.0f : expected + 1000.0f);
            }
        }
    }
}

TEST(ZEPDelayAudioProcessor, InitialisationFailuresAndRestart)
{
    auto delay = ZEPAudioProcessor::make<ZEPDelayAudioProcessor>();
    ZEPAudioConnection output;
    delay->outputBus()->setConnection(&output);
    ZEPErrorRef error;
    // No channels: the buffer list's own error.
    EXPECT_FALSE(delay->initializeForRender(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPBufferListErrorDomain"));

    // A bound whose ring length (bound + block) wraps around would give a
    // ring shorter than the delay: the delay's own error, with its text.
    output.setNumberOfChannels(2);
    output.setMaxFrames(512);
    delay->setMaximumFrameDelay(std::numeric_limits<quint64>::max() - 100);
    error.reset();
    EXPECT_FALSE(delay->initializeForRender(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), QStringLiteral("ZEPDelayAudioProcessorErrorDomain"));
    EXPECT_EQ(error->code(), ZEPDelayAudioProcessorError::RingTooLong);
    EXPECT_EQ(error->localizedDescription(),
              QStringLiteral("Preparing ZEPDelayAudioProcessor to play failed because the longest delay is more "
                             "than a delay line can hold."));
    delay->setMaximumFrameDelay(48000);
    EXPECT_TRUE(delay->initializeForRender()) << "a bound that fits";
    EXPECT_TRUE(delay->uninitialize());

    // The delay works only on the render side.
    error.reset();
    EXPECT_FALSE(delay->initializeForInput(&error));
    EXPECT_TRUE(error);

    // Uninitialised (or with a block beyond the maximum) it renders silence.
    auto buffer = ZEPAudioBufferList::create(1, 8);
    buffer->setValue(5.0f, 3);
    ZEPAudioStreamRenderInfo info;
    delay->render(*buffer, *delay->outputBus(), info);
    EXPECT_EQ(buffer->magnitude(), 0.0f);
    delay->outputBus()->setConnection(nullptr);
}

TEST(ZEPDelayAudioProcessor, EachInitialisationStartsSilent)
{
    TimeLineChain chain("TimeLineGenerator", {QVariantMap{{"class", "ZEPDelayAudioProcessor"}}});
    auto *delay = chain.processorAs<ZEPDelayAudioProcessor>(0);
    delay->setFrameDelay(100);
    chain.renderBlock(512);
    ASSERT_TRUE(chain.stream->uninitialize());
    ASSERT_TRUE(chain.stream->initialize());
    ASSERT_TRUE(chain.stream->start());
    const ZEPAudioBufferList &out = chain.renderBlock(512);
    EXPECT_EQ(out.valueAtFrame(99), 0.0f);
    // The head's time went on: input frame 512 comes out 100 frames later.
    EXPECT_EQ(out.valueAtFrame(100), 513.0f);
}
