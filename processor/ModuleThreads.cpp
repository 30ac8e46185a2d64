#include "processor/ModuleThreads.h"

#include <JuceHeader.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace orvane::moduleThreads
{
namespace
{
struct Entry
{
    std::thread thread;
    std::atomic<bool> stop{false};
    bool finished = false; // guarded by State::lock; the thread still returns through our code after it
};

// Shared by the registry and every thread, so a thread left running when the registry goes still has it.
struct State
{
    std::mutex lock;
    std::condition_variable finished;
    std::list<Entry> entries; // guarded by lock; list nodes stay where they are while others come and go
    bool stopping = false;    // guarded by lock: threads started now are asked to stop at once
    bool pinned = false;      // guarded by lock
};

thread_local const Entry* currentEntry = nullptr;
std::atomic<int> launchRefusals{0};

// Joins the threads that have finished their work. Their remaining code only returns, so a join is immediate.
void reapFinished(State& state)
{
    for (auto it = state.entries.begin(); it != state.entries.end();)
    {
        if (!it->finished)
        {
            ++it;
            continue;
        }
        it->thread.join();
        it = state.entries.erase(it);
    }
}

// Keeps the code this file belongs to mapped until the process ends, whatever the host unloads.
void pinModule()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&pinModule), &info) != 0 && info.dli_fname != nullptr)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// Joins every thread at the unloading of the code or the end of the process; the module's exit has usually done it.
class Registry
{
public:
    ~Registry()
    {
        stopAndJoin(kModuleExitWaitMs);
        const std::lock_guard<std::mutex> guard(state->lock);
        for (auto& entry : state->entries)
            entry.thread.detach(); // pinned: their code stays, and they keep the state alive
    }

    bool launch(const char* threadName, std::function<void()> work)
    {
        const std::lock_guard<std::mutex> guard(state->lock);
        reapFinished(*state);

        auto& entry = state->entries.emplace_back();
        entry.stop.store(state->stopping);
        try
        {
            entry.thread = std::thread(
                [threadName, shared = state, &entry, work = std::move(work)]() mutable
                {
                    ::pthread_setname_np(::pthread_self(), threadName);
                    currentEntry = &entry;
                    work();
                    work = nullptr; // what it holds goes while the thread is still waited for
                    currentEntry = nullptr;

                    const std::lock_guard<std::mutex> finishing(shared->lock);
                    entry.finished = true;
                    shared->finished.notify_all();
                });
        }
        catch (const std::system_error&) // no thread could be made
        {
            state->entries.pop_back();
            return false;
        }
        return true;
    }

    bool join(int timeoutMs, bool askToStop)
    {
        std::unique_lock<std::mutex> guard(state->lock);
        if (askToStop)
        {
            state->stopping = true;
            for (auto& entry : state->entries)
                entry.stop.store(true);
        }

        const auto allFinished = [this]
        {
            for (const auto& entry : state->entries)
                if (!entry.finished)
                    return false;
            return true;
        };
        const bool ended =
            state->finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), allFinished) || allFinished();
        reapFinished(*state);
        state->stopping = false;

        if (!ended && askToStop && !state->pinned)
        {
            state->pinned = true;
            pinModule();
            juce::Logger::writeToLog(juce::String(JucePlugin_Name) + ": " + juce::String((int)state->entries.size()) +
                                     " background thread(s) did not stop in time; the plug-in stays loaded");
        }
        return ended;
    }

    bool stopAndJoin(int timeoutMs) { return join(timeoutMs, true); }

private:
    std::shared_ptr<State> state = std::make_shared<State>();
};

Registry& registry()
{
    static Registry instance;
    return instance;
}
} // namespace

bool launch(const char* threadName, std::function<void()> work)
{
    if (launchRefusals.load() > 0)
        return false;
    return registry().launch(threadName, std::move(work));
}

bool stopRequested()
{
    return currentEntry != nullptr && currentEntry->stop.load();
}

bool joinAll(int timeoutMs)
{
    return registry().join(timeoutMs, false);
}

bool stopAndJoinAll(int timeoutMs)
{
    return registry().stopAndJoin(timeoutMs);
}

ScopedLaunchRefusal::ScopedLaunchRefusal()
{
    ++launchRefusals;
}

ScopedLaunchRefusal::~ScopedLaunchRefusal()
{
    --launchRefusals;
}
} // namespace orvane::moduleThreads
