#pragma once

#include <cstddef>

namespace orvtest
{
/** Counts heap allocations made on the current thread while a scope is open.
    The global operator new is replaced for the whole test executable; only
    calls made on a thread inside an AllocationScope are counted. */
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    /** Allocations counted on this thread since the scope opened. */
    std::size_t count() const;

private:
    std::size_t startCount;
    bool wasActive;
};

/** Total allocations ever counted on the calling thread inside scopes. */
std::size_t countedAllocationsOnThisThread();
} // namespace orvtest
