#pragma once

#include <cstdint>

namespace kav41test
{
// Counts heap allocations and mutex locks made on the calling thread while it is alive. Other threads (a convolver's
// background stage, the message thread) are not counted. Use it around the calls that run on the audio thread.
class ScopedRealtimeCheck
{
public:
    ScopedRealtimeCheck();
    ~ScopedRealtimeCheck();

    std::int64_t allocations() const;
    std::int64_t locks() const;

    ScopedRealtimeCheck(const ScopedRealtimeCheck&) = delete;
    ScopedRealtimeCheck& operator=(const ScopedRealtimeCheck&) = delete;

private:
    std::int64_t allocationsAtStart, locksAtStart;
    bool wasActive;
};
} // namespace kav41test
