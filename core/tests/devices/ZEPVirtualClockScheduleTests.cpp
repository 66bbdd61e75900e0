#include "devices/ZEPVirtualClockSchedule.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr quint64 clockStart = 5'000'000'000ull;
constexpr quint64 millisecond = 1'000'000ull;
constexpr double clockRate = 48000.0;
// 480 frames: 10 ms a block.
constexpr quint32 clockBlock = 480;

// Runs the clock as its thread does, waking first at `now` (or at the
// deadline when that is later) and then at each deadline, until the next
// block is due after `until`; returns the sample times of the blocks it ran.
std::vector<double> runClockUntil(ZEPVirtualClockSchedule &schedule, quint64 now, quint64 until)
{
    std::vector<double> ran;
    while (schedule.deadline() <= until) {
        schedule.wake(std::max(now, schedule.deadline()), clockBlock);
        ran.push_back(schedule.sampleTime());
        schedule.advance(clockBlock);
    }
    return ran;
}

} // namespace

TEST(ZEPVirtualClockSchedule, BlocksOnTimeFollowOneAnother)
{
    ZEPVirtualClockSchedule schedule(clockStart, clockRate);
    const std::vector<double> ran = runClockUntil(schedule, clockStart, clockStart + 25 * millisecond);
    EXPECT_EQ(ran, (std::vector<double>{0, 480, 960}));
    EXPECT_EQ(schedule.deadline(), clockStart + 30 * millisecond);
}

// Woken late, the clock runs the blocks it owes back to back when they fit
// the slack a sound card's buffer gives (eight blocks), and otherwise
// skips to the block due now: its sample time stays the rate times the
// time since it started, and the next block is due in the future, so it
// neither falls behind for good nor spins to catch up.
TEST(ZEPVirtualClockSchedule, ALateClockCatchesUpOrSkipsToThePresent)
{
    const struct
    {
        const char *why;
        quint64 late;
        double firstSampleTime;
        std::size_t blocksRun;
    } cases[] = {
        {"five blocks late: caught up", 50 * millisecond + 1, 480, 6},
        {"eight blocks late: caught up", 80 * millisecond, 480, 9},
        {"a second late: skipped", 1000 * millisecond + 3 * millisecond, 480 + 48000, 1},
        {"ten minutes late: skipped", 600'000 * millisecond, 480 + 600 * 48000, 1},
    };
    for (const auto &c : cases) {
        ZEPVirtualClockSchedule schedule(clockStart, clockRate);
        runClockUntil(schedule, clockStart, clockStart); // block 0 on time
        const quint64 woke = schedule.deadline() + c.late;
        const std::vector<double> ran = runClockUntil(schedule, woke, woke);
        ASSERT_FALSE(ran.empty()) << c.why;
        EXPECT_EQ(ran.front(), c.firstSampleTime) << c.why;
        EXPECT_EQ(ran.size(), c.blocksRun) << c.why;
        EXPECT_GT(schedule.deadline(), woke) << c.why << ": the next block waits";
        EXPECT_NEAR(ran.back() + clockBlock, double(schedule.deadline() - clockStart) * clockRate / 1e9, 0.5)
            << c.why << ": on the host clock";
    }
}

// Two devices started 3 ms apart (an input and an output): one stalled
// 180 ms, the other 130 ms, as a loaded machine holds their threads. The
// distance between their sample times at the same host time is what it was
// before: a playthrough between them stays aligned.
TEST(ZEPVirtualClockSchedule, TwoClocksKeepTheirDistanceThroughUnequalStalls)
{
    ZEPVirtualClockSchedule input(clockStart, clockRate);
    ZEPVirtualClockSchedule output(clockStart + 3 * millisecond, clockRate);
    const quint64 beforeStall = clockStart + 100 * millisecond;
    runClockUntil(input, clockStart, beforeStall);
    runClockUntil(output, clockStart, beforeStall);
    const double distanceBefore = input.sampleTime() - output.sampleTime();

    // Each wakes when its stall ends, then keeps time until later.
    const quint64 later = beforeStall + 500 * millisecond;
    runClockUntil(input, beforeStall + 180 * millisecond, later);
    runClockUntil(output, beforeStall + 130 * millisecond, later);
    EXPECT_EQ(input.sampleTime() - output.sampleTime(), distanceBefore);
}

TEST(ZEPVirtualClockSchedule, ARateChangeCountsOnFromTheNextBlock)
{
    ZEPVirtualClockSchedule schedule(clockStart, clockRate);
    runClockUntil(schedule, clockStart, clockStart + 15 * millisecond); // blocks 0 and 1
    schedule.setRate(96000.0);
    EXPECT_EQ(schedule.deadline(), clockStart + 20 * millisecond) << "the block due stays due";
    schedule.advance(clockBlock);
    EXPECT_EQ(schedule.deadline(), clockStart + 25 * millisecond) << "then 5 ms a block";
}
