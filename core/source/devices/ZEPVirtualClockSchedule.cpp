/*
 * Turns a count of sample frames into host-time deadlines, measured from a base point that moves
 * only when the rate changes.
 */
#include "devices/ZEPVirtualClockSchedule.h"

#include <cmath>

quint64 ZEPVirtualClockSchedule::deadline() const noexcept
{
    return baseTime_ + quint64((sampleTime_ - baseSample_) * 1.0e9 / rate_);
}

void ZEPVirtualClockSchedule::setRate(double rate) noexcept
{
    if (rate <= 0.0 || rate == rate_)
        return;
    baseTime_ = deadline();
    baseSample_ = sampleTime_;
    rate_ = rate;
}

quint64 ZEPVirtualClockSchedule::wake(quint64 now, quint32 frames) noexcept
{
    const quint64 due = deadline();
    const double blockNanos = double(frames) * 1.0e9 / rate_;
    if (frames == 0 || now <= due || double(now - due) <= lateBlocksBeforeSkip * blockNanos)
        return 0;
    // At 48000 Hz with 512 frames, waking 100 ms late skips 9 blocks (4608 frames) and leaves 4 ms
    // owed.
    const auto blocks = quint64(std::floor(double(now - due) / blockNanos));
    sampleTime_ += double(blocks) * double(frames);
    return blocks * frames;
}
