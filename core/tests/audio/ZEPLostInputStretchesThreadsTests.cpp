#include "audio/ZEPLostInputStretches.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

// A stretch is told once it is over: after the quiet frames came whole,
// with the frames it lost and the frames from its first block that lacked
// input to its last. The frames lost so far count the stretch going on
// too.
TEST(ZEPLostInputStretches, AStretchEndsAfterTheQuietFramesCameWhole)
{
    using Blocks = std::vector<std::pair<quint64, quint64>>; // frames, lost
    const struct
    {
        const char *why;
        Blocks blocks;
        quint64 ended;
        quint64 lost;
        quint64 span;
        quint64 total;
        quint64 soFar;
    } cases[] = {
        {"whole blocks only", {{512, 0}, {512, 0}, {512, 0}}, 0, 0, 0, 0, 0},
        {"not quiet long enough", {{512, 100}, {512, 0}}, 0, 0, 0, 0, 100},
        {"one stretch", {{512, 100}, {512, 512}, {512, 0}, {512, 0}}, 1, 612, 1024, 612, 612},
        {"whole blocks within a stretch count in its span",
         {{512, 10}, {512, 0}, {512, 10}, {512, 0}, {512, 0}},
         1,
         20,
         1536,
         20,
         20},
        {"two stretches: the last, and the total",
         {{512, 100}, {512, 0}, {512, 0}, {512, 12}, {512, 0}, {512, 0}},
         2,
         12,
         512,
         112,
         112},
        {"a second stretch going on", {{512, 100}, {512, 0}, {512, 0}, {512, 12}, {512, 0}}, 1, 100, 512, 100, 112},
    };
    for (const auto &c : cases) {
        ZEPLostInputStretches stretches;
        stretches.setQuietFrames(1000);
        for (const auto &[frames, lost] : c.blocks)
            stretches.count(frames, lost);
        const ZEPLostInputStretches::Stretch last = stretches.lastEnded();
        EXPECT_EQ(last.ended, c.ended) << c.why;
        EXPECT_EQ(last.lostFrames, c.lost) << c.why;
        EXPECT_EQ(last.spanFrames, c.span) << c.why;
        EXPECT_EQ(last.totalLostFrames, c.total) << c.why;
        EXPECT_EQ(stretches.lostFramesSoFar(), c.soFar) << c.why;
    }
}

// A reader on another thread never sees a stretch half published: every
// stretch here loses as many frames as its number, so the total is the
// sum of 1 to its number.
TEST(ZEPLostInputStretches, AReaderSeesWholeStretchesOnly)
{
    ZEPLostInputStretches stretches;
    stretches.setQuietFrames(1);
    constexpr quint64 count = 200000;
    std::thread render([&] {
        for (quint64 n = 1; n <= count; ++n) {
            stretches.count(1, n);
            stretches.count(1, 0);
        }
    });
    quint64 wrong = 0;
    for (ZEPLostInputStretches::Stretch last; last.ended < count;) {
        last = stretches.lastEnded();
        if (last.lostFrames != last.ended || last.totalLostFrames != last.ended * (last.ended + 1) / 2)
            ++wrong;
    }
    render.join();
    EXPECT_EQ(wrong, 0u);
}
