#pragma once

#include "arrangement/ZEPAudioArrangementAudioGenerator.h"
#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "support/ArrangementFixture.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <memory>

/*
    An arrangement playback generator at 1000 Hz with buffers of 100
    frames, playing the arrangement of an ArrangementFixture of two
    channels: channel 0 holds a ramp with fades, channel 1 a reversed,
    inverted and scaled stretch of it, so every frame tells where it came
    from.
*/
struct ArrangementPlaybackFixture : ArrangementFixture
{
    static constexpr double rate = 1000.0;
    static constexpr quint64 blockFrames = 64;

    ArrangementPlaybackFixture() : ArrangementFixture(2)
    {
        ramp = addSignal(5000, rate, [](quint64 n) { return float(n + 1) / 8192.0f; });
        auto first = addEdit(ramp, 0.1, 0.6, 0.2);
        first->setStartFadeType("power");
        first->setStartFadeLength(0.05);
        first->setEndFadeLength(0.1);
        auto second = addEdit(ramp, 0.5, 0.3, 1.0);
        auto third = addEdit(ramp, 0.2, 0.7, 2.0, 1);
        third->setReversed(true);
        third->setPhaseInverted(true);
        third->setGain(0.5f);
        third->setEndFadeType("easeOut");
        third->setEndFadeLength(0.2);
        output.setSampleRate(rate);
        output.setNumberOfChannels(2);
        output.setMaxFrames(blockFrames);
        generator = ZEPAudioProcessor::make<ZEPAudioArrangementAudioGenerator>();
        generator->setArrangement(arrangement);
        generator->setPlaybackBufferLength(0.1);
        generator->outputBus()->setConnection(&output);
        block = ZEPAudioBufferList::create(2, blockFrames);
        info.setRunning(true);
    }
    ~ArrangementPlaybackFixture()
    {
        (void)generator->uninitialize(); // always succeeds
        generator->outputBus()->setConnection(nullptr);
    }

    void initialize()
    {
        ZEPErrorRef error;
        ASSERT_TRUE(generator->initializeForRender(&error)) << error->description().toStdString();
    }

    const ZEPAudioBufferList &render(qint64 sampleTime, quint64 frames = blockFrames)
    {
        EXPECT_TRUE(block->setFrames(frames));
        info.setSampleTime(sampleTime);
        generator->render(*block, *generator->outputBus(), info);
        return *block;
    }

    bool allLoaded() const
    {
        for (quint64 i = 0; i < ZEPAudioArrangementAudioGenerator::numberOfPlaybackBuffers; ++i)
            if (!generator->playbackBufferAtIndex(i)->isLoaded())
                return false;
        return true;
    }
    bool waitForLoads() const
    {
        return spinMainLoopUntil([this] { return allLoaded(); });
    }

    QString ramp;
    ZEPAudioConnection output;
    std::shared_ptr<ZEPAudioArrangementAudioGenerator> generator;
    std::shared_ptr<ZEPAudioBufferList> block;
    ZEPAudioStreamRenderInfo info;
};
