#include "dsp/LockFreeJobHandOver.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orvane
{
namespace
{
std::uint32_t* wordOf(std::atomic<std::uint32_t>& word) noexcept
{
    return reinterpret_cast<std::uint32_t*>(&word);
}

// Sleeps while the word still holds `expected`; returns at once when it no longer does, and may return spuriously.
void futexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) noexcept
{
    syscall(SYS_futex, wordOf(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<std::uint32_t>& word) noexcept
{
    syscall(SYS_futex, wordOf(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
} // namespace

void LockFreeJobHandOver::post() noexcept
{
    // Ordered before the release store below, so the worker's finish comes after it.
    done.store(0, std::memory_order_relaxed);
    posted.store(1, std::memory_order_release);
    futexWakeAll(posted);
}

void LockFreeJobHandOver::waitUntilDone() noexcept
{
    while (done.load(std::memory_order_acquire) == 0)
        futexWait(done, 0);
}

bool LockFreeJobHandOver::waitForJob() noexcept
{
    for (;;)
    {
        const bool hasJob = posted.exchange(0, std::memory_order_acquire) != 0;

        if (stopping.load(std::memory_order_acquire))
        {
            if (hasJob)
                finish();
            return false;
        }

        if (hasJob)
            return true;

        futexWait(posted, 0);
    }
}

void LockFreeJobHandOver::finish() noexcept
{
    done.store(1, std::memory_order_release);
    futexWakeAll(done);
}

void LockFreeJobHandOver::stop() noexcept
{
    stopping.store(true, std::memory_order_release);
    posted.store(1, std::memory_order_release);
    futexWakeAll(posted);
}
} // namespace orvane
