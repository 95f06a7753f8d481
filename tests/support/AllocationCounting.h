#pragma once

namespace morvane::test
{
/** Counts the C library's allocations (malloc and its relatives, which operator new and
    JUCE's HeapBlock end in) made on the calling thread while one of these lives.
    Available only in an executable that compiles AllocationCounting.cpp, which replaces
    those functions for the whole process: a VST3 bundle loaded into it binds to them too.
    Not for sanitizer builds, which replace them themselves. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount() noexcept;
    ~ScopedAllocationCount();

    int count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};
} // namespace morvane::test
