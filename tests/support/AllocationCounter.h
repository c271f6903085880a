#pragma once

#include <cstddef>

namespace orvtest
{
/** Counts heap allocations made on the current thread while a scope is open.
    The global operator new is replaced for the whole test executable; only
    calls made on a thread inside an AllocationScope are counted.

    JUCE's own containers and filter states allocate with malloc instead, so a scope
    counts the C allocator too: malloc, calloc, realloc and the aligned ones (aligned_alloc,
    posix_memalign, memalign, valloc, pvalloc), outside sanitizer builds, whose allocator must
    stay their own; Allocators::newOnly narrows it to operator new. */
class AllocationScope
{
public:
    enum class Allocators
    {
        newOnly,
        newAndMalloc
    };

    explicit AllocationScope (Allocators allocators = Allocators::newAndMalloc);
    ~AllocationScope();

    /** False in builds where malloc cannot be counted. */
    static bool mallocIsCounted();

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    /** Allocations counted on this thread since the scope opened. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasActive;
    bool wasCountingMalloc;
};

/** Total allocations ever counted on the calling thread inside scopes. */
std::size_t countedAllocationsOnThisThread();
} // namespace orvtest
