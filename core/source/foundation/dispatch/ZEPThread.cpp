/*
 * Thin wrappers over pthread calls that act on the calling thread and ignore the results.
 */
#include "foundation/dispatch/ZEPThread.h"

#include <cstring>

#include <pthread.h>
#include <sched.h>

void ZEPThreadSetCurrentName(const char *name) noexcept
{
    char shortName[16] = {};
    // Copies at most 15 bytes, so the last zero always ends the name.
    std::strncpy(shortName, name, sizeof shortName - 1);
    pthread_setname_np(pthread_self(), shortName);
}

void ZEPThreadRequestRealtimePriority(int levelAboveMinimum) noexcept
{
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_min(SCHED_FIFO) + levelAboveMinimum;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}
