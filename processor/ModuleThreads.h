#pragma once

#include <functional>

// The module's own background threads (preset scans, deletions and imports, the notifications fetch). A host may
// unload the module's code as soon as its exit returns, so every such thread is joined before then: the module's exit,
// and for a host that never calls it the end of the process (or the unloading of the code), asks all of them to stop
// and joins them. A thread that still runs when the wait is over keeps the module mapped for the rest of the process.
namespace orvane::moduleThreads
{
// How long a module's exit waits for its threads to end once asked to stop.
constexpr int kModuleExitWaitMs = 5000;

// Runs work on a new thread named threadName (a string that lives for ever; 15 characters are shown). work holds
// copies of all it needs, so the thread outlives whatever started it. False when the system could make no thread.
bool launch(const char* threadName, std::function<void()> work);

// True on one of these threads once it has been asked to stop; false on every other thread. Work checks it between
// its steps (file operations, blocks of a transfer) and ends early.
bool stopRequested();

// Waits at most timeoutMs for every thread to end by itself, joining those that did; true when none is left.
bool joinAll(int timeoutMs);

// Asks every thread to stop, then joins them, waiting at most timeoutMs. Threads that still run after that (held in a
// system call by a hung file system) keep the module's code mapped for the rest of the process, which is written once
// to the log. True when none is left. Threads started while it waits are asked to stop at once.
bool stopAndJoinAll(int timeoutMs = kModuleExitWaitMs);

// While one lives, launch makes no thread and answers false, as when the system can make none: a seam for tests of
// what each caller does then.
class ScopedLaunchRefusal
{
public:
    ScopedLaunchRefusal();
    ~ScopedLaunchRefusal();
    ScopedLaunchRefusal(const ScopedLaunchRefusal&) = delete;
    ScopedLaunchRefusal& operator=(const ScopedLaunchRefusal&) = delete;
};
} // namespace orvane::moduleThreads
