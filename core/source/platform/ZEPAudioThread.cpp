#include "platform/ZEPAudioThread.h"

#include <cstring>

#include <pthread.h>
#include <sched.h>
#include <time.h>

quint64 ZEPAudioHostTimeNow() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

void ZEPAudioThreadBecomeIOThread(const char *name) noexcept
{
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}
