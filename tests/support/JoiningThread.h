#pragma once

#include <functional>
#include <thread>

namespace kav41test
{
// A test's own thread that is asked to stop and joined on every way out of its scope, so a failed ASSERT_ (a return)
// leaves no thread running. Declare it after everything its body uses, so it goes first.
class JoiningThread
{
public:
    // stop (optional) asks body to return; it runs on the test's thread before the join.
    explicit JoiningThread(std::function<void()> body, std::function<void()> stop = {})
        : askToStop(std::move(stop))
        , thread(std::move(body))
    {
    }

    ~JoiningThread() { join(); }

    void join()
    {
        if (!thread.joinable())
            return;
        if (askToStop)
            askToStop();
        thread.join();
    }

private:
    std::function<void()> askToStop;
    std::thread thread;

    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;
};
} // namespace kav41test
