#include "arrangement/ZEPAudioArrangementAudioGenerator.h"

#include "support/ArrangementPlaybackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// A render thread playing and jumping while the editing thread cuts,
// splits, moves and reloads the arrangement and prepares positions, and
// the disk thread mixes: the render never sees a half-changed list (the
// loads hold the model's locks, the render reads only the end the model
// keeps), and every frame it plays is a sum of the edits' samples.
TEST(ZEPAudioArrangementAudioGeneratorThreads, RenderAndLoadsRunWhileTheArrangementIsEdited)
{
    ArrangementPlaybackFixture fixture;
    fixture.initialize();
    const QVariantMap original = fixture.arrangement->properties();
    constexpr int racedBlocks = 4000;
    std::atomic<bool> racing{true};
    std::atomic<quint64> wildFrames{0};
    std::thread render([&] {
        auto block = ZEPAudioBufferList::create(2, 64);
        ZEPAudioStreamRenderInfo info;
        info.setRunning(true);
        quint64 frame = 0;
        for (int i = 0; i < racedBlocks; ++i) {
            info.setSampleTime(qint64(frame));
            fixture.generator->render(*block, *fixture.generator->outputBus(), info);
            for (quint64 c = 0; c < 2; ++c)
                for (quint64 f = 0; f < 64; ++f) {
                    const float value = block->valueAtFrame(f, c);
                    // Ramp samples stay below 1; at most a few edits overlap.
                    if (!std::isfinite(value) || std::fabs(value) > 8.0f)
                        ++wildFrames;
                }
            frame = i % 31 == 0 ? (frame * 7919 + 123) % 1000 : frame + 64;
            if (i % 50 == 0)
                std::this_thread::yield();
        }
        racing = false;
    });
    for (quint64 n = 0; racing.load(); ++n) {
        ZEPAudioArrangementChannel &channel = fixture.channel(n % 2);
        switch (n % 6) {
        case 0:
            channel.spliceAtLocation(0.05 + double(n % 17) * 0.05);
            break;
        case 1:
            channel.removeRange({double(n % 11) * 0.07, 0.05});
            break;
        case 2:
            channel.insertRange({double(n % 13) * 0.06, 0.02});
            break;
        case 3:
            fixture.addEdit(fixture.ramp, double(n % 9) * 0.1, 0.2, 0.5, n % 2);
            break;
        case 4:
            channel.deleteEditsAtIndexes({0});
            break;
        default:
            fixture.arrangement->setProperties(original);
            fixture.generator->prepareForPlaybackFromFrame((n * 104729) % 1000);
            break;
        }
    }
    render.join();
    EXPECT_EQ(wildFrames.load(), 0u);
}
