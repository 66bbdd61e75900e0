#include "files/playback/ZEPAudioFileAudioGenerator.h"

#include "support/PlaybackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
