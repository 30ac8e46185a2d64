#pragma once

#include <functional>

// The module's own background threads (preset scans, deletions and imports, the notifications fetch). A host may
// unload the module's code as soon as its exit returns, so every such thread is joined before then: the module's last
// exit (ModuleLife.h), and for a host that never calls it the end of the process, asks all of them to stop and joins
// them. Each thread also holds a reference on the module's code until it has been joined, so a host that unloads the
// module without its exit, or after an exit that could not wait for a thread, leaves the code mapped for as long as a
// thread of ours needs it.
namespace orvane::moduleThreads
{
// How long a module's exit waits for its threads to end once asked to stop.
constexpr int kModuleExitWaitMs = 5000;

// Runs work on a new thread named threadName (a string that lives for ever; 15 characters are shown). work holds
// copies of all it needs, so the thread outlives whatever started it. False when the system could make no thread, or
// when the module's code could not be kept mapped for it.
bool launch(const char* threadName, std::function<void()> work);

// True on one of these threads once it has been asked to stop; false on every other thread. Work checks it between
// its steps (file operations, blocks of a transfer) and ends early.
bool stopRequested();

// Waits at most timeoutMs for every thread to end by itself, joining those that did; true when none is left.
bool joinAll(int timeoutMs);

// Asks every thread to stop, then joins them, waiting at most timeoutMs. Threads that still run after that (held in a
// system call by a hung file system) keep the module's code mapped until they have ended, which is written to the log
// once for each of them; later calls do not wait for them again. True when none is left. Threads started while it
// waits are asked to stop at once.
bool stopAndJoinAll(int timeoutMs = kModuleExitWaitMs);

// While one lives, launch makes no thread and answers false, as when the system can make none: a seam for tests of
// what each caller does then. Given a thread name, only threads of that name are refused.
class ScopedLaunchRefusal
{
public:
    ScopedLaunchRefusal();
    explicit ScopedLaunchRefusal(const char* threadName);
    ~ScopedLaunchRefusal();
    ScopedLaunchRefusal(const ScopedLaunchRefusal&) = delete;
    ScopedLaunchRefusal& operator=(const ScopedLaunchRefusal&) = delete;

private:
    const char* const refusedName; // null: every thread
};
} // namespace orvane::moduleThreads
