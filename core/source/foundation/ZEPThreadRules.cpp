/*
 * Aborts the process when a function runs on a thread it is not meant for, as long as checking is
 * switched on. RenderScope objects raise and lower a per-thread counter, and a thread counts as
 * the render thread while its counter is above zero. A broken rule prints the caller's source
 * location before the abort.
 */
#include "foundation/ZEPThreadRules.h"

#include "foundation/ZEPMainQueue.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<bool> checking{false};
// A count, not a flag: leaving an inner scope must not clear the outer one's mark.
thread_local int renderDepth = 0;

[[noreturn]] void breakRule(const std::source_location &where, const char *rule) noexcept
{
    std::fprintf(stderr, "%s (%s:%u) %s\n", where.function_name(), where.file_name(), unsigned(where.line()), rule);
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

void expectMainThread(std::source_location where) noexcept
{
    if (isChecking() && !ZEPMainQueue::isMainThread())
        breakRule(where, "is main thread only, and ran on another thread");
}

void expectNotRenderThread(std::source_location where) noexcept
{
    if (isChecking() && isRenderThread())
        breakRule(where, "must never run on the render thread, and did");
}

} // namespace ZEPThreadRules
