// The hooks behind ScopedRealtimeCheck. They replace malloc, calloc, realloc, operator new and pthread_mutex_lock in
// the test executable; an executable that loads plug-in modules exports them (ENABLE_EXPORTS) so the modules' calls
// land here too. No JUCE here: the module hosts link this file alone. A ThreadSanitizer build, whose runtime owns
// malloc, compiles them out (KAV41_REALTIME_HOOKS=0): the checks then count nothing.

#include "RealtimeCheck.h"

#ifndef KAV41_REALTIME_HOOKS
// The hooks are on unless the build defines the macro as 0.
#define KAV41_REALTIME_HOOKS 1
#endif

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// glibc's own allocator entry points: the replacements below call these directly, because calling
// malloc there would land back in the replacement.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
}

namespace
{
// Per-thread state: the flag is set only by ScopedRealtimeCheck on its own thread, and the
// counters only ever grow; a check reads its difference from the starting value.
thread_local bool checking = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t lockCount = 0;

#if KAV41_REALTIME_HOOKS
// Counts only while a check is active on this thread; each hook below calls this once per request.
void countAllocation()
{
    if (checking)
        ++allocationCount;
}

void* allocate(std::size_t size)
{
    countAllocation();
    // Throwing new must return a distinct pointer even for size 0, so 0 becomes 1; on failure it
    // throws bad_alloc, as it must.
    if (auto* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    countAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc needs a size that is a multiple of the alignment: size 10 at alignment 64
    // gives (10 + 63) / 64 * 64 = 64, and size 0 also gives 64.
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
    if (auto* p = std::aligned_alloc(align, rounded))
        return p;
    throw std::bad_alloc();
}

using MutexFn = int (*)(pthread_mutex_t*);
#endif
} // namespace

namespace kav41test
{
// Keeps the counts and the previous flag so that a nested check can restore the outer one's state.
ScopedRealtimeCheck::ScopedRealtimeCheck()
    : allocationsAtStart(allocationCount)
    , locksAtStart(lockCount)
    , wasActive(checking)
{
    checking = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck()
{
    // Restores the flag instead of clearing it, so an enclosing check keeps counting after a
    // nested one ends.
    checking = wasActive;
}

std::int64_t ScopedRealtimeCheck::allocations() const
{
    // Anything counted inside a nested check is counted by the outer one too.
    return allocationCount - allocationsAtStart;
}
std::int64_t ScopedRealtimeCheck::locks() const
{
    return lockCount - locksAtStart;
}
} // namespace kav41test

#if KAV41_REALTIME_HOOKS
extern "C"
{
    // C allocations are counted too, not only those made through operator new.
    void* malloc(std::size_t size)
    {
        countAllocation();
        return __libc_malloc(size);
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc(count, size);
    }

    void* realloc(void* p, std::size_t size)
    {
        // Counted even when p is null or the block shrinks.
        countAllocation();
        return __libc_realloc(p, size);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        // RTLD_NEXT finds the next definition after this one, the library's real function, looked
        // up once on the first lock.
        static const auto real = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        if (checking)
            ++lockCount;
        return real(mutex);
    }
}

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms count the same way but return null on failure instead of throwing.
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept
{
    // Every allocation above comes from the C allocator, directly or through aligned_alloc, so
    // each delete form releases it with free.
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
#endif
