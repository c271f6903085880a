// The allocation counter that the real-time tests rely on: it must see every way of allocating.
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <new>
#include <utility>

namespace
{
// Calls through a volatile pointer, so the compiler cannot drop an allocation it can see freed.
void* volatile sink = nullptr;

std::size_t countOf (const std::function<void()>& allocateAndFree)
{
    orvtest::AllocationScope scope;
    allocateAndFree();
    return scope.count();
}
} // namespace

TEST (AllocationCounter, CountsOperatorNewInEveryForm)
{
    // Plain and array new must each register at least one allocation through the scope.
    EXPECT_GE (countOf ([] { delete static_cast<int*> (sink = new int (1)); }), 1u);
    EXPECT_GE (countOf ([] { delete[] static_cast<char*> (sink = new char[100]); }), 1u);
    // The 64-byte alignment exceeds the usual default new alignment of 16, so new Wide() goes
    // through the aligned operator new overload.
    struct alignas (64) Wide
    {
        float lanes[16];
    };
    EXPECT_GE (countOf ([] { delete static_cast<Wide*> (sink = new Wide()); }), 1u);
    // An empty callable must count zero, so the scope adds no allocations of its own.
    EXPECT_EQ (countOf ([] {}), 0u);
}

TEST (AllocationCounter, CountsEveryCAllocatorIncludingTheAlignedOnes)
{
    // If malloc is not counted, the C allocators cannot be checked, so the test skips instead of
    // failing.
    if (!orvtest::AllocationScope::mallocIsCounted())
        GTEST_SKIP() << "this build's allocator belongs to its sanitizer: only operator new is counted";

    const std::pair<const char*, std::function<void()>> calls[] = {
        {"malloc", [] { std::free (sink = std::malloc (100)); }},
        {"calloc", [] { std::free (sink = std::calloc (10, 10)); }},
        {"realloc", [] { std::free (sink = std::realloc (nullptr, 100)); }},
        {"aligned_alloc", [] { std::free (sink = std::aligned_alloc (64, 128)); }},
        {"posix_memalign",
         []
         {
             void* p = nullptr;
             // posix_memalign reports success through its return value, so free runs only when it
             // returns zero.
             if (posix_memalign (&p, 64, 128) == 0)
                 std::free (sink = p);
         }},
        {"memalign", [] { std::free (sink = memalign (64, 128)); }},
        {"valloc", [] { std::free (sink = valloc (128)); }},
    };
    // The name goes into the failure message and shows which allocator went uncounted.
    for (const auto& [name, call] : calls)
        EXPECT_GE (countOf (call), 1u) << name;
}
