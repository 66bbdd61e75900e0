#pragma once

#include "audio/ZEPAudioBufferList.h"
#include "audio/ZEPAudioStreamRenderInfo.h"
#include "graph/ZEPAudioBus.h"
#include "graph/ZEPAudioConnection.h"
#include "support/EventLoopWait.h"

#include <gtest/gtest.h>

#include <memory>

/*
    A prefetching playback generator (a `Generator`) on an output of the
    given rate and channels, rendered in blocks of `BlockFrames` while the
    transport runs, and a wait for its disk thread to load all buffers.
*/
template <class Generator, quint64 BlockFrames>
struct PrefetchingGeneratorFixture
{
    static constexpr quint64 blockFrames = BlockFrames;

    PrefetchingGeneratorFixture(double rate, quint64 channels)
    {
        output.setSampleRate(rate);
        output.setNumberOfChannels(channels);
        output.setMaxFrames(blockFrames);
        generator = ZEPAudioProcessor::make<Generator>();
        generator->outputBus()->setConnection(&output);
        block = ZEPAudioBufferList::create(channels, blockFrames);
        info.setRunning(true);
    }
    ~PrefetchingGeneratorFixture() { stopGenerator(); }
    PrefetchingGeneratorFixture(const PrefetchingGeneratorFixture &) = delete;
    PrefetchingGeneratorFixture &operator=(const PrefetchingGeneratorFixture &) = delete;

    // Ends the generator's buffers and loads (a fixture whose own members
    // feed the loads calls it before they go).
    void stopGenerator()
    {
        if (!generator)
            return;
        (void)generator->uninitialize(); // always succeeds
        generator->outputBus()->setConnection(nullptr);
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
        for (quint64 i = 0; i < Generator::numberOfPlaybackBuffers; ++i)
            if (!generator->playbackBufferAtIndex(i)->isLoaded())
                return false;
        return true;
    }
    bool waitForLoads() const
    {
        return spinMainLoopUntil([this] { return allLoaded(); });
    }

    ZEPAudioConnection output;
    std::shared_ptr<Generator> generator;
    std::shared_ptr<ZEPAudioBufferList> block;
    ZEPAudioStreamRenderInfo info;
};
