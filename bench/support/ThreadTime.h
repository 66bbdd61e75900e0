#pragma once

#include <ctime>

// CPU seconds the calling thread has used: what the benchmarks that
// stand beside a peer time both sides by, so that other programs on a
// shared machine add nothing to either.
inline double threadSeconds() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}
