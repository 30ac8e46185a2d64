#include "processor/ReleasedMemoryReturn.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace
{
std::atomic<int> liveCount{0};
} // namespace

ReleasedMemoryReturn::ReleasedMemoryReturn() noexcept
{
    ++liveCount;
}

ReleasedMemoryReturn::~ReleasedMemoryReturn()
{
    if (--liveCount == 0)
    {
#if defined(__GLIBC__)
        malloc_trim(0); // every arena, free pages inside the heaps included, not just the top
#endif
    }
}

int ReleasedMemoryReturn::getLiveCount() noexcept
{
    return liveCount.load();
}
