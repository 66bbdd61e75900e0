/*
 * Converts between timespec and one nanosecond count on the monotonic clock, and prepares the
 * calling thread for I/O.
 */
#include "devices/ZEPAudioThread.h"

#include "foundation/dispatch/ZEPThread.h"

#include <cerrno>

#include <time.h>

quint64 ZEPAudioHostTimeNow() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

void ZEPAudioSleepUntil(quint64 hostTime) noexcept
{
    timespec deadline{};
    // 2500000000 splits into 2 s and 500000000 ns.
    deadline.tv_sec = time_t(hostTime / 1000000000ull);
    deadline.tv_nsec = long(hostTime % 1000000000ull);
    // The deadline is absolute, so retrying after a signal never lengthens the sleep; a past one
    // returns at once.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {}
}

void ZEPAudioThreadBecomeIOThread(const char *name) noexcept
{
    ZEPThreadSetCurrentName(name);
    // Above the framework's high-priority queues: device I/O comes first.
    ZEPThreadRequestRealtimePriority(10);
}
