// Entry point of every test executable: JUCE is initialised once (the test thread becomes the message thread), and the
// global allocation and mutex hooks behind ScopedRealtimeCheck live here so the linker always keeps them.

#include "support/RealtimeCheck.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace
{
thread_local bool checking = false;
thread_local std::int64_t allocationCount = 0;
thread_local std::int64_t lockCount = 0;

void* allocate(std::size_t size)
{
    if (checking)
        ++allocationCount;

    if (auto* p = std::malloc(size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    if (checking)
        ++allocationCount;

    const auto align = static_cast<std::size_t>(alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (auto* p = std::aligned_alloc(align, rounded))
        return p;

    throw std::bad_alloc();
}

using MutexFn = int (*)(pthread_mutex_t*);

MutexFn realMutexLock()
{
    static auto fn = reinterpret_cast<MutexFn>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    return fn;
}

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
} // namespace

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
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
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

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (checking)
        ++lockCount;

    return realMutexLock()(mutex);
}

namespace kav41test
{
ScopedRealtimeCheck::ScopedRealtimeCheck()
    : allocationsAtStart(allocationCount)
    , locksAtStart(lockCount)
    , wasActive(checking)
{
    checking = true;
}

ScopedRealtimeCheck::~ScopedRealtimeCheck()
{
    checking = wasActive;
}

std::int64_t ScopedRealtimeCheck::allocations() const
{
    return allocationCount - allocationsAtStart;
}
std::int64_t ScopedRealtimeCheck::locks() const
{
    return lockCount - locksAtStart;
}
} // namespace kav41test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
