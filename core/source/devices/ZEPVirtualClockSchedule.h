#pragma once

#include <QtGlobal>

/*
    When a virtual device's clock runs its blocks: on absolute deadlines,
    one block's duration apart at the device's rate, counted from the host
    time it started. A clock woken late runs the blocks it owes back to
    back, as a sound card's buffer lets a late thread catch up; a clock more
    than `lateBlocksBeforeSkip` blocks late has lost them, as a sound card
    that overran, and skips to the block due now. Its sample time thus stays
    the rate times the host time since the start, through any stall, so two
    devices on this clock keep their distance (a device that counted on
    from where it stopped would fall behind the other for good). A rate
    change counts on from the block where it is seen.

        ZEPVirtualClockSchedule schedule(ZEPAudioHostTimeNow(), 48000);
        sleepUntil(schedule.deadline());
        schedule.wake(ZEPAudioHostTimeNow(), 512);   // may skip blocks
        run(schedule.sampleTime(), schedule.deadline());
        schedule.advance(512);

    Arithmetic on the host times passed in (nanoseconds), no clock read, so
    tests drive it with times of their own. One thread.
*/
class ZEPVirtualClockSchedule
{
public:
    static constexpr double lateBlocksBeforeSkip = 8.0;

    ZEPVirtualClockSchedule(quint64 startHostTime, double rate) noexcept
        : baseTime_(startHostTime), rate_(rate > 0.0 ? rate : 1.0)
    {
    }

    // The sample time of the next block, and the host time it is due.
    double sampleTime() const noexcept { return sampleTime_; }
    quint64 deadline() const noexcept;

    // The device's rate, in force from the next block on.
    void setRate(double rate) noexcept;

    // The clock woke at `now` for the next block, of `frames` frames; when
    // it is too late, skips to the last block due by then. Returns the
    // frames skipped.
    quint64 wake(quint64 now, quint32 frames) noexcept;

    // The next block ran.
    void advance(quint32 frames) noexcept { sampleTime_ += double(frames); }

private:
    quint64 baseTime_;
    double baseSample_ = 0.0;
    double rate_;
    double sampleTime_ = 0.0;
};
