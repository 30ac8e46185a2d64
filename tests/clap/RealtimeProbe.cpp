// The hooks behind RealtimeProbe. They live in the host executable, which exports them (ENABLE_EXPORTS), so a dlopened
// module's calls to malloc, operator new and pthread_mutex_lock resolve here first.

#include "RealtimeProbe.h"

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

// glibc's own allocator entry points. The replacement malloc family below forwards to them, so the
// replacements never call themselves.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
}

namespace
{
// Per-thread state: allocations or locks on another thread never count toward a probe on this one.
// active is true while any probe lives on this thread.
thread_local bool active = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t lockCount = 0;

void countAllocation()
{
    if (active)
        ++allocationCount;
}

// Shared by the throwing forms of new. A zero-byte request becomes one byte, so each new returns a
// non-null pointer, and a null from malloc becomes std::bad_alloc.
void* allocate(std::size_t size)
{
    countAllocation();
    if (auto* p = __libc_malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

using MutexFn = int (*)(pthread_mutex_t*);
} // namespace

namespace kav41claptest
{
// Records the counts at construction; allocations() and locks() are differences from them, so
// nested probes each see only their own span.
RealtimeProbe::RealtimeProbe()
    : allocationsAtStart(allocationCount)
    , locksAtStart(lockCount)
    , wasActive(active)
{
    active = true;
}

// Restoring rather than clearing keeps an outer probe counting after an inner one ends.
RealtimeProbe::~RealtimeProbe()
{
    active = wasActive;
}

std::int64_t RealtimeProbe::allocations() const
{
    return allocationCount - allocationsAtStart;
}

std::int64_t RealtimeProbe::locks() const
{
    return lockCount - locksAtStart;
}
} // namespace kav41claptest

extern "C"
{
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
        countAllocation();
        return __libc_realloc(p, size);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        // Looked up once through RTLD_NEXT, which finds the next definition after this
        // executable's, so the call still reaches the real lock.
        static const auto real = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        if (active)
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
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc(size == 0 ? 1 : size);
}

// Every form of new here gets its memory from __libc_malloc, and each delete releases it with
// free.
void operator delete(void* p) noexcept
{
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
