#pragma once

#include <QtGlobal>

#include <chrono>

/*
    What this process uses, as the kernel counts it: the CPU time of all
    its threads and its resident memory. A test that shows a stretch costs
    next to nothing (threads that wait, nothing queued as time goes by)
    reads both around it, and bounds them far below what a spinning
    thread or a growing queue would cost:

        const ProcessUsage used = ProcessUsage::over(std::chrono::seconds(2));
        EXPECT_LT(used.cpuSeconds, 0.25);
*/
struct ProcessUsage
{
    double cpuSeconds = 0.0;
    qint64 residentBytes = 0;

    static ProcessUsage now();
    // What a stretch cost (the resident memory it added); the calling
    // thread sleeps through it, so it costs nothing itself.
    static ProcessUsage over(std::chrono::milliseconds stretch);
};
