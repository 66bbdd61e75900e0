#pragma once

/*
    The thread rules classes state ("main thread only", "never on the
    render thread"), checked at their public entry points.

    The checks are off unless a program switches them on: the test
    programs do, so every test that already runs checks the rules of what
    it calls, while the application pays one relaxed load per entry. A
    broken rule is a programming fault: the program ends with a message
    naming the function and the thread it ran on.

    A render thread is one that runs a device's I/O cycle (or a test's
    offline head) at the moment: it marks itself with a RenderScope.
*/
namespace ZEPThreadRules {

void setChecking(bool on) noexcept;
bool isChecking() noexcept;

// Marks the calling thread as a render thread while it lasts.
class RenderScope
{
public:
    RenderScope() noexcept;
    ~RenderScope();
    RenderScope(const RenderScope &) = delete;
    RenderScope &operator=(const RenderScope &) = delete;
};

bool isRenderThread() noexcept;

// The caller's function and place come from the compilers' built-ins
// (std::source_location is missing from the clang the sanitizer builds use).
void expectMainThread(const char *function = __builtin_FUNCTION(), const char *file = __builtin_FILE(),
                      int line = __builtin_LINE()) noexcept;
void expectNotRenderThread(const char *function = __builtin_FUNCTION(), const char *file = __builtin_FILE(),
                           int line = __builtin_LINE()) noexcept;

} // namespace ZEPThreadRules
