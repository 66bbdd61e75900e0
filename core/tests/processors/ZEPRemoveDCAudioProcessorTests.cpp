/*
 * Renders known signals through the DC filter and compares the output with closed-form values: the
 * feedback derived from the sample rate, the decay of a constant input, the enabled setting after
 * a round trip, and the corner frequency. The rendering tests load a SamplePlayer as the chain's
 * source and then pull blocks in order. The filter's memory runs on from block to block, so later
 * expectations depend on how many samples were filtered before them.
 */
#include "support/SamplePlayer.h"
#include "support/TestTool.h"

#include "audio/ZEPAudioBufferList.h"
#include "graph/ZEPAudioConnection.h"
#include "processors/ZEPRemoveDCAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

// The expected values follow 1 - 126 / rate, for example 1 - 126 / 48000 = 0.997375. A rate of 0
// has to give a feedback of 0, not the result of a division by zero.
TEST(ZEPRemoveDCAudioProcessor, FeedbackFollowsTheSampleRate)
{
    const struct
    {
        double rate, feedback;
    } rows[] = {{48000, 0.997375}, {44100, 0.997143}, {96000, 0.9986875}, {0, 0}};
    for (const auto &row : rows) {
        auto remover = ZEPAudioProcessor::make<ZEPRemoveDCAudioProcessor>();
        ZEPAudioConnection output;
        output.setSampleRate(row.rate);
        output.setNumberOfChannels(2);
        output.setMaxFrames(512);
        remover->outputBus()->setConnection(&output);
        ASSERT_TRUE(remover->initializeForRender());
        EXPECT_NEAR(remover->feedback(), row.feedback, 5e-7) << row.rate;
        // The connection is declared after the processor and so is destroyed first; detaching it
        // keeps the bus from holding a dangling pointer.
        remover->outputBus()->setConnection(nullptr);
    }
}

// A constant 0.5 decays by the feedback every sample, on every channel
// alike; disabled, blocks pass unchanged and the filter keeps its memory,
// and a reset clears it.
TEST(ZEPRemoveDCAudioProcessor, ConstantInputDecays)
{
    constexpr quint64 channels = 6;
    TimeLineChain chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPRemoveDCAudioProcessor"}}}, channels);
    ASSERT_TRUE(chain.stream);
    SamplePlayer::of(chain)->channels.assign(channels, std::vector<float>(48000, 0.5f));
    auto *remover = chain.processorAs<ZEPRemoveDCAudioProcessor>(0);
    constexpr double a = 1.0 - 126.0 / 48000;
    // Frames 0 to 2047 are filtered here, taking the output from 0.5 down to about 0.0023. The
    // exponent counts on across blocks, so a filter that lost its memory at a block boundary would
    // fail at block 1.
    for (quint64 block = 0; block < 4; ++block) {
        const ZEPAudioBufferList &out = chain.renderBlock(512);
        for (quint64 c = 0; c < channels; ++c)
            for (quint64 j = 0; j < 512; j += 37)
                ASSERT_NEAR(out.valueAtFrame(j, c), 0.5 * std::pow(a, double(block * 512 + j)), 1e-6)
                    << "channel " << c << " frame " << block * 512 + j;
    }
    remover->setEnabled(false);
    EXPECT_EQ(chain.renderBlock(512).valueAtFrame(100, 3), 0.5f);
    remover->setEnabled(true);
    // The exponent is 2048, not 2560: the 512 frames passed while disabled do not advance the
    // decay.
    EXPECT_NEAR(chain.renderBlock(512).valueAtFrame(0, 3), 0.5 * std::pow(a, 2048.0), 1e-6)
        << "the memory of the last filtered sample";
    ASSERT_TRUE(remover->reset());
    EXPECT_NEAR(chain.renderBlock(512).valueAtFrame(0, 3), 0.5, 1e-6);
}

TEST(ZEPRemoveDCAudioProcessor, SettingsKeepEnabled)
{
    auto remover = ZEPAudioProcessor::make<ZEPRemoveDCAudioProcessor>();
    EXPECT_TRUE(remover->isEnabled());
    // Enabled is the default, so only a stored false shows that the setting survives.
    remover->setEnabled(false);
    auto read = std::dynamic_pointer_cast<ZEPRemoveDCAudioProcessor>(
        ZEPAudioProcessor::processorWithSettings(remover->settings()));
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isEnabled());
}

// The corner, read by scipy's freqz from the measured impulse response,
// lies near 20 Hz.
TEST(ZEPRemoveDCAudioProcessor, CornerNear20Hz)
{
    TimeLineChain chain("SamplePlayerGenerator", {QVariantMap{{"class", "ZEPRemoveDCAudioProcessor"}}}, 1);
    ASSERT_TRUE(chain.stream);
    std::vector<float> impulse(48000 * 2, 0.0f);
    impulse[0] = 1.0f;
    SamplePlayer::of(chain)->channels = {impulse};
    QByteArray response;
    for (size_t done = 0; done < impulse.size(); done += 480) {
        const ZEPAudioBufferList &out = chain.renderBlock(480);
        response.append(reinterpret_cast<const char *>(out.channel(0)), qsizetype(480 * sizeof(float)));
    }
    // A level of -3.0103 dB is half power. The search runs from 1 to 200 Hz in steps of 0.05 Hz
    // and prints the frequency closest to that level.
    const double corner = TestTool::python("import sys, numpy\n"
                                           "from scipy import signal\n"
                                           "h = numpy.frombuffer(sys.stdin.buffer.read(), dtype='<f4')\n"
                                           "w, r = signal.freqz(h, worN=numpy.arange(1.0, 200.0, 0.05), fs=48000)\n"
                                           "print(w[numpy.argmin(abs(20 * numpy.log10(abs(r)) + 3.0103))])\n",
                                           response)
                              .trimmed()
                              .toDouble();
    // With a feedback of 1 - 126 / rate the corner is about 126 / (2 pi) = 20.05 Hz.
    EXPECT_NEAR(corner, 20.05, 0.3);
}
