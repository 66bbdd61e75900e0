/*
 * Checks thread rules on entry to a function and aborts the process when one is broken. A
 * process-wide switch turns the checks on, and a per-thread counter, raised and lowered by
 * RenderScope, tells whether the caller is rendering.
 */
#include "foundation/dispatch/ZEPThreadRules.h"

#include "foundation/dispatch/ZEPMainQueue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> checking{false};
// A count rather than a flag, so leaving an inner scope does not end the outer one.
thread_local int renderDepth = 0;

[[noreturn]] void breakRule(const char *function, const char *file, int line, const char *rule) noexcept
{
    std::fprintf(stderr, "%s (%s:%d) %s\n", function, file, line, rule);
    std::fflush(stderr);
    std::abort();
}

} // namespace

namespace ZEPThreadRules {

void setChecking(bool on) noexcept
{
    checking.store(on, std::memory_order_relaxed);
}

bool isChecking() noexcept
{
    return checking.load(std::memory_order_relaxed);
}

RenderScope::RenderScope() noexcept
{
    ++renderDepth;
}

RenderScope::~RenderScope()
{
    --renderDepth;
}

bool isRenderThread() noexcept
{
    return renderDepth > 0;
}

void expectMainThread(const char *function, const char *file, int line) noexcept
{
    // The switch is tested first, so the thread lookup is skipped while checking is off.
    if (isChecking() && !ZEPMainQueue::isMainThread())
        breakRule(function, file, line, "is main thread only, and ran on another thread");
}

void expectNotRenderThread(const char *function, const char *file, int line) noexcept
{
    if (isChecking() && isRenderThread())
        breakRule(function, file, line, "must never run on the render thread, and did");
}

} // namespace ZEPThreadRules
