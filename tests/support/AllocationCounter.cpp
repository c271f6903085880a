#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingActive = false;
thread_local std::size_t countedOnThread = 0;

void* allocate (std::size_t size)
{
    if (countingActive)
        ++countedOnThread;

    if (size == 0)
        size = 1;

    if (void* p = std::malloc (size))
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

    size = (size + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, size))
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
AllocationScope::AllocationScope()
    : startCount (countedOnThread)
    , wasActive (countingActive)
{
    countingActive = true;
}

AllocationScope::~AllocationScope() { countingActive = wasActive; }

std::size_t AllocationScope::count() const { return countedOnThread - startCount; }

std::size_t countedAllocationsOnThisThread() { return countedOnThread; }
} // namespace orvtest
