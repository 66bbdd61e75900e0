#pragma once

#include <sys/prctl.h>

// Lets the hang reporter's debugger (scripts/test/hang_report.c, a sibling
// of this process rather than its parent) read this test program's stacks
// where the kernel allows tracing by ancestors only.
inline void allowHangReportTracing()
{
    (void)::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
}
