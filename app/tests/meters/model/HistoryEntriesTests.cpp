#include "meters/model/HistoryEntries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// The history every scrolling display shows: the newest entries, one
// per point, and the frames per entry the speed gives.

namespace {

std::vector<float> shown(const HistoryEntries &history)
{
    std::vector<float> entries;
    for (quint64 i = 0; i < history.displayCount(); ++i)
        entries.push_back(history.displayEntry(i));
    return entries;
}

} // namespace

// Each row: entries appended (1, 2, 3, ...) and the width shown.
TEST(HistoryEntries, TheNewestEntriesShowOldestFirstWithZerosBeforeTheFirst)
{
    auto history = std::make_unique<HistoryEntries>();
    for (int entry = 1; entry <= 3; ++entry)
        history->append(float(entry), 5);
    EXPECT_EQ(shown(*history), (std::vector<float>{0, 0, 1, 2, 3})) << "a history shorter than the width";
    history->append(4, 2);
    EXPECT_EQ(shown(*history), (std::vector<float>{3, 4})) << "a narrower area";
    EXPECT_FLOAT_EQ(history->newestEntry(), 4);

    for (int entry = 5; entry <= 3000; ++entry)
        history->append(float(entry), 2048);
    ASSERT_EQ(history->displayCount(), 2048u);
    EXPECT_FLOAT_EQ(history->displayEntry(0), 953) << "the ring holds the last 2048";
    EXPECT_FLOAT_EQ(history->displayEntry(2047), 3000);
    history->append(3001, 5000);
    EXPECT_EQ(history->displayCount(), 2048u) << "an area wider than the ring shows the ring";
    EXPECT_FLOAT_EQ(history->newestEntry(), 3001);
    history->append(3002, 0.5);
    EXPECT_EQ(history->displayCount(), 0u) << "an area narrower than a point shows nothing";
    EXPECT_FLOAT_EQ(history->newestEntry(), 0);

    history->append(3003, 3);
    history->clear();
    EXPECT_EQ(shown(*history), (std::vector<float>{0, 0, 0}));
    history->append(7, 3);
    EXPECT_EQ(shown(*history), (std::vector<float>{0, 0, 7})) << "after a clear the history starts again";
}

// Speeds -1 to 9 give 2048 to 1 frames per entry; a stored speed beyond
// them (or no number) is kept to them, never hanging a loop or
// overflowing.
TEST(HistoryEntries, FramesPerEntryFollowTheSpeedWithinItsRange)
{
    const struct
    {
        double speed;
        quint64 frames;
    } rows[] = {{-1, 2048},
                {-0.5, 1024},
                {0, 512},
                {0.5, 362},
                {1, 256},
                {2, 128},
                {9, 1},
                {10, 1},
                {-30, 2048},
                {std::numeric_limits<double>::quiet_NaN(), 512},
                {std::numeric_limits<double>::infinity(), 1},
                {-std::numeric_limits<double>::infinity(), 2048}};
    for (const auto &row : rows)
        EXPECT_EQ(HistoryEntries::framesPerEntry(row.speed), row.frames) << row.speed;
}
