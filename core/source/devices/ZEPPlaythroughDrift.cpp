#include "devices/ZEPPlaythroughDrift.h"

#include <algorithm>

namespace {

// The loop's gains per window: the part of the smoothed deviation (as a
// rate: frames per window frame) that enters the ratio, and the part that
// enters the drift learnt. Hard for the first windows, which take up most
// of a drift, then gentle.
struct Gains
{
    double proportional;
    double learning;
};
constexpr Gains pulling{0.4, 0.04};
constexpr Gains holding{0.05, 0.001};
constexpr quint64 pullingWindows = 20;
// How much of a new window's deviation enters the smoothed one.
constexpr double smoothing = 0.5;

} // namespace

void ZEPPlaythroughDrift::configure(quint64 windowFrames, qint64 tolerance, double maximumDeviation) noexcept
{
    windowFrames_ = std::max<quint64>(windowFrames, 1);
    tolerance_ = double(std::max<qint64>(tolerance, 0));
    maximumDeviation_ = std::max(maximumDeviation, 0.0);
    forget();
}

void ZEPPlaythroughDrift::forget() noexcept
{
    following_ = 0;
    learnt_ = 0.0;
    ratio_ = target_ = 1.0;
    slew_ = 0.0;
    restart();
}

void ZEPPlaythroughDrift::restart() noexcept
{
    reference_ = unmeasured;
    headroomSum_ = 0.0;
    rendered_ = 0;
    lastDeviation_ = 0.0;
    smoothed_ = 0.0;
    if (following_ > 0) {
        ratio_ = target_ = 1.0 + learnt_;
        slew_ = 0.0;
    }
}

void ZEPPlaythroughDrift::measure(qint64 headroom, quint64 frames) noexcept
{
    slide(frames);
    headroomSum_ += double(headroom) * double(frames);
    rendered_ += frames;
    if (rendered_ >= windowFrames_)
        endWindow();
}

void ZEPPlaythroughDrift::endWindow() noexcept
{
    const double average = headroomSum_ / double(rendered_);
    headroomSum_ = 0.0;
    rendered_ = 0;
    if (reference_ == unmeasured) {
        reference_ = average;
        return;
    }
    const double deviation = average - reference_;
    if (following_ == 0) {
        const bool drifting = isAway(deviation) && isAway(lastDeviation_) && (deviation > 0) == (lastDeviation_ > 0);
        lastDeviation_ = deviation;
        if (!drifting)
            return;
        smoothed_ = deviation;
    }
    follow(deviation);
}

void ZEPPlaythroughDrift::follow(double deviation) noexcept
{
    const Gains &gains = following_ < pullingWindows ? pulling : holding;
    ++following_;
    smoothed_ += smoothing * (deviation - smoothed_);
    // Input ahead (more headroom): read faster.
    const double rate = smoothed_ / double(windowFrames_);
    learnt_ = std::clamp(learnt_ + gains.learning * rate, -maximumDeviation_, maximumDeviation_);
    target_ = 1.0 + std::clamp(learnt_ + gains.proportional * rate, -maximumDeviation_, maximumDeviation_);
    slew_ = (target_ - ratio_) / double(windowFrames_);
}

void ZEPPlaythroughDrift::slide(quint64 frames) noexcept
{
    if (slew_ == 0.0)
        return;
    ratio_ += slew_ * double(frames);
    if ((slew_ > 0.0) == (ratio_ >= target_)) {
        ratio_ = target_;
        slew_ = 0.0;
    }
}
