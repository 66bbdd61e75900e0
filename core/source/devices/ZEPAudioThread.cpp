#include "devices/ZEPAudioThread.h"

#include "foundation/dispatch/ZEPThread.h"

#include <time.h>

quint64 ZEPAudioHostTimeNow() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

void ZEPAudioThreadBecomeIOThread(const char *name) noexcept
{
    ZEPThreadSetCurrentName(name);
    // Above the framework's high-priority queues: device I/O comes first.
    ZEPThreadRequestRealtimePriority(10);
}
