#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kav41test
{
// Ends the test program when the scope it guards has not finished in time, so a test of code that can hang (a read
// that never returns, a stop that waits for ever) fails instead of holding the run. A guard only: no timing target.
class TestWatchdog
{
public:
    TestWatchdog(std::string what, int seconds)
        : description(std::move(what))
        , thread([this, seconds] { watch(seconds); })
    {
    }

    ~TestWatchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            finished = true;
        }
        condition.notify_all();
        thread.join();
    }

private:
    void watch(int seconds)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (condition.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished; }))
            return;

        std::fprintf(stderr, "\nHUNG: %s did not finish within %d s\n", description.c_str(), seconds);
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    std::string description;
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    std::thread thread;
};
} // namespace kav41test
