#include "meters/measure/FramesPerEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Every speed a document can hold gives a block of 1 to 2048 frames (4096
// with the Leq meter's base): never 0, which would complete blocks forever.
TEST(FramesPerEntry, EverySpeedGivesAWholeBlockWithinTheRing)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double speed;
        double base;
        quint64 frames;
        const char *why;
    } rows[] = {
        {-1, 4, 2048, "slowest"},
        {0, 4, 512, "512 frames at speed 0"},
        {1, 4, 256, "halved per step up"},
        {0.5, 4, 362, "512 / sqrt 2, truncated"},
        {-0.5, 4, 1024, "512 x 4^0.5"},
        {9, 4, 1, "fastest"},
        {10, 4, 1, "beyond the fastest: 512 / 1024 would truncate to 0"},
        {1e300, 4, 1, "a huge speed"},
        {inf, 4, 1, "an endless speed"},
        {-20, 4, 2048, "a speed so slow it would step the grid by nothing"},
        {-inf, 4, 2048, "an endless slow speed"},
        {std::nan(""), 4, 512, "not a number counts as 0"},
        {-1, 8, 4096, "the Leq meter's base"},
    };
    for (const auto &row : rows)
        EXPECT_EQ(FramesPerEntry::framesPerEntry(row.speed, row.base), row.frames) << row.why;
}
