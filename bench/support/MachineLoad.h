#pragma once

#include <cstdlib>

// The machine's load average over the last minute, as `uptime` gives it,
// or -1 when the system does not tell. A drawing figure spreads with what
// else the machine runs, so each case reports the load it was measured
// under beside its figures; Google Benchmark's own header gives it only
// once, at the start of the whole run.
inline double oneMinuteLoadAverage() noexcept
{
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}
