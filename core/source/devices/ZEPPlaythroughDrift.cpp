#include "devices/ZEPPlaythroughDrift.h"

#include <algorithm>

void ZEPPlaythroughDrift::configure(quint64 windowFrames, qint64 tolerance) noexcept
{
    windowFrames_ = std::max<quint64>(windowFrames, 1);
    tolerance_ = std::max<qint64>(tolerance, 0);
    restart();
}

void ZEPPlaythroughDrift::restart() noexcept
{
    reference_ = unmeasured;
    headroomSum_ = 0;
    rendered_ = 0;
    lastDeviation_ = 0;
    owed_ = 0;
}

int ZEPPlaythroughDrift::slip() noexcept
{
    if (owed_ == 0)
        return 0;
    const int step = owed_ > 0 ? 1 : -1;
    owed_ -= step;
    return step;
}

void ZEPPlaythroughDrift::measure(qint64 headroom, quint64 frames) noexcept
{
    headroomSum_ += headroom * qint64(frames);
    rendered_ += frames;
    if (rendered_ >= windowFrames_)
        endWindow();
}

void ZEPPlaythroughDrift::endWindow() noexcept
{
    const qint64 average = headroomSum_ / qint64(rendered_);
    headroomSum_ = 0;
    rendered_ = 0;
    if (reference_ == unmeasured) {
        reference_ = average;
        return;
    }
    // Measured with the slips made so far: what is still owed, give or take
    // the slips of half a window.
    const qint64 deviation = average - reference_;
    if (isAway(deviation) && isAway(lastDeviation_) && (deviation > 0) == (lastDeviation_ > 0))
        owed_ = deviation > 0 ? std::min(deviation, lastDeviation_) : std::max(deviation, lastDeviation_);
    lastDeviation_ = deviation;
}
