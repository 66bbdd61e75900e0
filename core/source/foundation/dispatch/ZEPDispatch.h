#pragma once

#include <chrono>
#include <cmath>
#include <functional>

// A unit of work handed to a queue: takes nothing, returns nothing.
using ZEPDispatchBlock = std::function<void()>;

// A delay in seconds as a clock duration. Negative and NaN delays mean
// "now"; very long ones are capped at about 30 years, far beyond any wait
// the program asks for, so the clock arithmetic cannot overflow.
inline std::chrono::nanoseconds ZEPDispatchDelay(double seconds) noexcept
{
    constexpr double longest = 1.0e9;
    if (!(seconds > 0.0))
        return std::chrono::nanoseconds(0);
    const double capped = std::fmin(seconds, longest);
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(capped * 1.0e9));
}
