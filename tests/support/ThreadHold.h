#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>

namespace kav41test
{
// The id of a thread of this process by its name (/proc/self/task/*/comm); -1 when no thread has it.
pid_t threadIdNamed(const std::string& name);

// True while the thread of this process is stopped by a tracer (state 't' in /proc/self/task/<id>/stat).
bool isStoppedByTracer(pid_t threadId);

// Runs call on this thread while another thread watches it: the first time this thread is seen asleep inside call
// (waiting for a lock, a condition or a time: state 'S'), the watcher runs onWait, once. A test of a call that must
// not wait lets go in onWait what the call could wait for, and reads right after the call returns, inside call,
// whether that ended: a wait of any length shows as the order of events. True when onWait ran.
bool callWatchingForAWait(const std::function<void()>& call, const std::function<void()>& onWait);

// A thread of this process stopped wherever it is, as a debugger stops it, with nothing changed in the code it runs: a
// child process traces that thread alone (ptrace) and keeps it stopped until it lets it go. The child lets go a given
// time after releaseAfter, whatever this process does meanwhile (the stopped thread may hold a lock this process
// waits for until then), and at the latest at the hold's limit; the destructor lets go at once and reaps the child, so
// a test that fails leaves neither a process nor a stopped thread behind. Everything the child does after the fork is
// async-signal-safe. This process names the child as its tracer, which Yama's ptrace_scope 1 asks for.
class ThreadHold
{
public:
    using Clock = std::chrono::steady_clock;

    // Why no thread can be held here (Yama's ptrace_scope 2 without CAP_SYS_PTRACE, or 3); empty when it can.
    static std::string whyTracingIsForbidden();

    struct Release
    {
        bool reported = false;  // the child let go and said when
        bool onRequest = false; // at the time releaseAfter asked for, not at the limit nor because this process left
        Clock::time_point at{}; // just after the thread was let go
    };

    // Returns once the thread is stopped, or the child failed to stop it (see failure()).
    ThreadHold(pid_t threadId, std::chrono::milliseconds limit);
    ~ThreadHold();
    ThreadHold(const ThreadHold&) = delete;
    ThreadHold& operator=(const ThreadHold&) = delete;

    bool isHolding() const { return holding; }
    // Why the thread is not held: the step the child failed at and the system's reason.
    const std::string& failure() const { return failureText; }

    // Asks the child to let the thread go the given time after it hears this; returns at once.
    void releaseAfter(std::chrono::milliseconds delay);

    // Waits at most timeout for the child to let go, then reaps it.
    Release waitForRelease(std::chrono::milliseconds timeout);

private:
    void endChild();

    pid_t child = -1;
    int channel = -1; // a socket to the child: what to do there, what it did here
    bool holding = false;
    std::string failureText;
    Release release;
};
} // namespace kav41test
