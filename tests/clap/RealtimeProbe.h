#pragma once

#include <cstdint>

namespace kav41claptest
{
// Counts heap allocations (operator new, malloc, calloc, realloc) and pthread mutex locks made on the calling thread
// while it is alive, including those made inside a loaded module. Use it around the calls a host makes on its audio
// thread.
class RealtimeProbe
{
public:
    RealtimeProbe();
    ~RealtimeProbe();
    RealtimeProbe(const RealtimeProbe&) = delete;
    RealtimeProbe& operator=(const RealtimeProbe&) = delete;

    std::int64_t allocations() const;
    std::int64_t locks() const;

private:
    std::int64_t allocationsAtStart, locksAtStart;
    bool wasActive;
};
} // namespace kav41claptest
