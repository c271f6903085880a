/*
 * Replaces the global operator new and delete for the test executable and, in glibc builds without
 * a sanitizer, the C allocator entry points, so that heap requests on a thread can be counted.
 * Three thread-local values tie this together: countingActive gates counting in operator new,
 * countingMalloc gates counting in the C allocator overrides, and countedOnThread only ever grows.
 * An AllocationScope saves the counter and both flags when it opens and restores the flags when it
 * closes, so scopes nest. Operator new takes memory from the raw libc functions, so one new is
 * counted once rather than again through malloc.
 */
#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// JUCE's HeapBlock (filter states, audio buffers, arrays) allocates with malloc, not
// operator new; scopes count the C allocator too unless told otherwise. Sanitizers bring
// their own malloc, which must stay in charge; there only operator new is counted.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVTEST_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature rather than the GCC macros checked above.
#define ORVTEST_COUNT_MALLOC 0
#endif
#endif
#if !defined(ORVTEST_COUNT_MALLOC) && defined(__GLIBC__)
// Only glibc exports the __libc_* entry points that the overrides below forward to.
#define ORVTEST_COUNT_MALLOC 1
#endif
#if !defined(ORVTEST_COUNT_MALLOC)
#define ORVTEST_COUNT_MALLOC 0
#endif

namespace
{
// Each thread has its own flags and counter, so a scope sees only allocations made on its own
// thread.
thread_local bool countingActive = false;
// Kept apart from countingActive so a newOnly scope counts operator new but leaves the C allocator
// uncounted.
thread_local bool countingMalloc = false;
// Never reset; each scope reports the difference from the value it saw when it opened.
thread_local std::size_t countedOnThread = 0;
} // namespace

#if ORVTEST_COUNT_MALLOC
// A breakpoint on this finds the caller of a counted malloc ("break orvtestCountedMalloc").
extern "C" __attribute__ ((noinline)) void orvtestCountedMalloc() { asm volatile(""); }

extern "C"
{
    // glibc's internal allocators; forwarding to them instead of the public names keeps the
    // overrides from calling themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);

    // Defining malloc in the executable takes precedence over the C library's; a counted call also
    // passes through the breakpoint hook.
    void* malloc (std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        // Counted on every call, whether p is null, the block grows or it shrinks.
        return __libc_realloc (p, size);
    }

    // The aligned allocators (vector code, and std::aligned_alloc behind aligned operator new
    // in other libraries) are allocations too.
    void* memalign (std::size_t alignment, std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        return __libc_memalign (alignment, size);
    }

    // Forwards to memalign so an aligned_alloc is counted exactly once.
    void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        // Rejects an alignment that is not a power of two or is smaller than a pointer. For
        // example, 24 & 23 is 16, which is non-zero, so EINVAL is returned and nothing is counted.
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        // *result is written only on success, so the caller's pointer is untouched on either
        // error.
        return 0;
    }

    void* valloc (std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size)
    {
        if (countingMalloc)
        {
            ++countedOnThread;
            orvtestCountedMalloc();
        }
        return __libc_pvalloc (size);
    }
}
#endif

namespace
{
/** The allocators behind operator new, not counted a second time. */
void* rawMalloc (std::size_t size)
{
#if ORVTEST_COUNT_MALLOC
    // Bypasses the counting overrides; operator new counts through countingActive instead.
    return __libc_malloc (size);
#else
    return std::malloc (size);
#endif
}

void* rawAligned (std::size_t alignment, std::size_t size)
{
#if ORVTEST_COUNT_MALLOC
    return __libc_memalign (alignment, size);
#else
    return std::aligned_alloc (alignment, size);
#endif
}

void* allocate (std::size_t size)
{
    // Every request is counted while a scope is open, including zero-size ones.
    if (countingActive)
        ++countedOnThread;

    // A zero-size request still needs a distinct non-null pointer, so at least one byte is
    // requested.
    if (size == 0)
        size = 1;

    if (void* p = rawMalloc (size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingActive)
        ++countedOnThread;

    auto align = static_cast<std::size_t> (alignment);
    if (size == 0)
        size = align;

    // std::aligned_alloc wants a size that is a multiple of the alignment. For example, 40 bytes
    // at alignment 32 gives (40 + 31) / 32 * 32 = 64.
    size = (size + align - 1) / align * align;

    if (void* p = rawAligned (align, size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        // The nothrow form reuses the throwing path: it is still counted, and a failure comes back
        // as nullptr instead of bad_alloc.
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Both rawMalloc and rawAligned memory come from the C allocator, so every delete form ends in
// std::free and ignores the size and alignment arguments.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace orvtest
{
AllocationScope::AllocationScope (Allocators allocators)
    : startCount (countedOnThread)
    , wasActive (countingActive)
    , wasCountingMalloc (countingMalloc)
{
    countingActive = true;
    // Malloc counting stays on if an enclosing scope turned it on, even when this scope asks for
    // newOnly.
    countingMalloc = wasCountingMalloc || (allocators == Allocators::newAndMalloc && mallocIsCounted());
}

AllocationScope::~AllocationScope()
{
    // Restoring the saved flags, not clearing them, keeps an enclosing scope counting after an
    // inner one closes.
    countingActive = wasActive;
    countingMalloc = wasCountingMalloc;
}

bool AllocationScope::mallocIsCounted() { return ORVTEST_COUNT_MALLOC != 0; }

// Includes anything counted by nested scopes meanwhile. For example, an outer scope opened at 10
// reads 3 after an inner scope counts 3 allocations.
std::size_t AllocationScope::count() const { return countedOnThread - startCount; }

std::size_t countedAllocationsOnThisThread() { return countedOnThread; }
} // namespace orvtest
