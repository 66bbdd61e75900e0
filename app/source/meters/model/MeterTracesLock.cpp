#include "meters/model/MeterTracesLock.h"

#include <cstdio>
#include <cstdlib>

void MeterTracesLock::abortIfHeldByCurrentThread() const noexcept
{
    if (!isHeldByCurrentThread())
        return;
    // stderr is unbuffered: nothing is allocated on the way out.
    std::fputs("A meter's traces lock was taken again by the thread that holds it.\n", stderr);
    std::abort();
}
