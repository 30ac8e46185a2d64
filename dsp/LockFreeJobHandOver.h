#pragma once

#include <atomic>
#include <cstdint>

namespace orvane
{
// Hands one job at a time from an owner thread (the audio thread) to a worker thread and back without a lock or an
// allocation on either side. Posting is an atomic store and a futex wake; collecting a finished job is one atomic
// load. Only collecting a job that is still running sleeps, on a futex, until the worker reports it finished. Between
// a post and the collection the job's data belongs to the worker; a finished job's writes are visible to the owner.
class LockFreeJobHandOver
{
public:
    LockFreeJobHandOver() = default;

    // Owner: hands the worker a job. The previous job must have been collected (isDone or waitUntilDone).
    void post() noexcept;
    // Owner: true when the last posted job has finished, or none was posted. Never waits.
    bool isDone() const noexcept { return done.load(std::memory_order_acquire) != 0; }
    // Owner: returns once the last posted job has finished; at once when it has.
    void waitUntilDone() noexcept;

    // Worker: sleeps until a job is posted (true) or stop was called (false). A job that was posted but not taken
    // when stop arrives counts as finished, so the owner never waits for it.
    bool waitForJob() noexcept;
    // Worker: reports the job taken by waitForJob as finished; the worker no longer touches its data.
    void finish() noexcept;
    // Any thread: makes waitForJob return false from now on.
    void stop() noexcept;

private:
    std::atomic<std::uint32_t> posted{0}; // futex word the worker sleeps on
    std::atomic<std::uint32_t> done{1};   // futex word the owner sleeps on
    std::atomic<bool> stopping{false};

    static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                      sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
                  "a futex needs a plain 32-bit word");

    LockFreeJobHandOver(const LockFreeJobHandOver&) = delete;
    LockFreeJobHandOver& operator=(const LockFreeJobHandOver&) = delete;
};
} // namespace orvane
