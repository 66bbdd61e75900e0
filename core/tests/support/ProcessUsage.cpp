/*
 * Takes snapshots of the process's CPU time and resident memory, and subtracts two for a stretch;
 * a reading that fails stays 0.
 */
#include "support/ProcessUsage.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include <unistd.h>

ProcessUsage ProcessUsage::now()
{
    ProcessUsage usage;
    timespec cpu{};
    if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) == 0)
        usage.cpuSeconds = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        // The kernel counts in pages, and the second field is the resident part: 2560 pages of
        // 4096 bytes make 10485760 bytes.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) == 2)
            usage.residentBytes = qint64(resident) * ::sysconf(_SC_PAGESIZE);
        std::fclose(statm);
    }
    return usage;
}

ProcessUsage ProcessUsage::over(std::chrono::milliseconds stretch)
{
    const ProcessUsage before = now();
    std::this_thread::sleep_for(stretch);
    const ProcessUsage after = now();
    return {after.cpuSeconds - before.cpuSeconds, after.residentBytes - before.residentBytes};
}
