#include "AllocationCounting.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace
{
// Only the calls under test count: other threads (the plug-in's message thread and
// convolution loader) and the test's own set-up may allocate freely.
thread_local bool countingThisThread = false;
std::atomic<int> allocationCount { 0 };

inline void noteAllocation() noexcept
{
    if (countingThisThread)
        allocationCount.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

namespace morvane::test
{
ScopedAllocationCount::ScopedAllocationCount() noexcept
{
    allocationCount = 0;
    countingThisThread = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    countingThisThread = false;
}

int ScopedAllocationCount::count() const noexcept
{
    return allocationCount.load();
}
} // namespace morvane::test

// glibc's own entry points, under the names it exports for exactly this use. The
// executable's definitions interpose the C library's for every object in the process,
// shared objects opened later included.
extern "C"
{
void* __libc_malloc (std::size_t) noexcept;
void* __libc_calloc (std::size_t, std::size_t) noexcept;
void* __libc_realloc (void*, std::size_t) noexcept;
void* __libc_memalign (std::size_t, std::size_t) noexcept;

__attribute__ ((visibility ("default"))) void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

__attribute__ ((visibility ("default"))) void* calloc (std::size_t count, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (count, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

__attribute__ ((visibility ("default"))) void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

__attribute__ ((visibility ("default"))) int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}
}
