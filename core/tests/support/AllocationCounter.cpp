#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own allocator entry points, which the replacements below call.
extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace {
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t allocatedBytes = 0;

// Unused when sanitizers own malloc (MIROVAN_NO_ALLOCATION_COUNTER).
[[maybe_unused]] inline void note(std::size_t size)
{
    if (counting) {
        ++allocations;
        allocatedBytes += size;
    }
}
} // namespace

AllocationCounter::AllocationCounter()
{
    allocations = 0;
    allocatedBytes = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

std::size_t AllocationCounter::count() const
{
    return allocations;
}

std::size_t AllocationCounter::bytes() const
{
    return allocatedBytes;
}

#ifdef MIROVAN_NO_ALLOCATION_COUNTER
bool AllocationCounter::available()
{
    return false;
}
#else
bool AllocationCounter::available()
{
    return true;
}

extern "C" {
void *malloc(std::size_t size)
{
    note(size);
    return __libc_malloc(size);
}
void *calloc(std::size_t count, std::size_t size)
{
    note(count * size);
    return __libc_calloc(count, size);
}
void *realloc(void *pointer, std::size_t size)
{
    note(size);
    return __libc_realloc(pointer, size);
}
void free(void *pointer)
{
    __libc_free(pointer);
}
void *memalign(std::size_t alignment, std::size_t size)
{
    note(size);
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    note(size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **result, std::size_t alignment, std::size_t size)
{
    note(size);
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : 12; // ENOMEM
}
}
#endif
