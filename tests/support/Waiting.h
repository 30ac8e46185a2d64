#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Waiting in tests for what another thread or process does, without JUCE (the CLAP host tests use it too).
namespace kav41test
{
using SteadyClock = std::chrono::steady_clock;

inline double millisecondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// Polls condition every pollMs until it answers true (true) or timeoutMs has passed (false).
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs = 1)
{
    const auto end = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition())
    {
        if (SteadyClock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return true;
}
} // namespace kav41test
