#include "processor/ModuleThreads.h"

#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <link.h>
#include <list>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace orvane::moduleThreads
{
namespace
{
// Whether this file's code is in the program itself rather than in a module loaded into it.
bool inTheProgram(const link_map* ours)
{
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    link_map* programMap = nullptr;
    const bool same = program != nullptr && ::dlinfo(program, RTLD_DI_LINKMAP, &programMap) == 0 && programMap == ours;
    if (program != nullptr)
        ::dlclose(program);
    return same;
}

// A reference on the binary this file's code is in, so that a host's dlclose cannot unmap it: a dlopen handle on a
// loaded module, null for the program, which is never unloaded. False when a module could not be referenced. Takes
// the loader's lock, so it is never called under a lock of ours: the loader runs our static destructors under its own.
bool referenceOwnCode(void*& handle)
{
    handle = nullptr;
    Dl_info info{};
    link_map* ours = nullptr;
    if (::dladdr1(reinterpret_cast<const void*>(&referenceOwnCode), &info, reinterpret_cast<void**>(&ours),
                  RTLD_DL_LINKMAP) == 0 ||
        ours == nullptr)
        return false;
    if (inTheProgram(ours))
        return true;

    handle = ::dlopen(ours->l_name, RTLD_NOW | RTLD_NOLOAD);
    return handle != nullptr;
}

struct Entry
{
    std::thread thread;
    std::atomic<bool> stop{false};
    void* codeReference = nullptr; // dropped by whoever joins the thread, never by the thread itself
    bool finished = false;         // guarded by State::lock; the thread still returns through our code after it
    bool reportedHeld = false;     // guarded by State::lock: an exit waited for it in vain and said so
};

// Shared by the registry and every thread, so a thread left running when the registry goes still has it.
struct State
{
    std::mutex lock;
    std::condition_variable finished;
    std::list<Entry> entries; // guarded by lock; list nodes stay where they are while others come and go
    bool stopping = false;    // guarded by lock: threads started now are asked to stop at once
};

thread_local const Entry* currentEntry = nullptr;

struct Refusals
{
    std::atomic<int> all{0};
    std::mutex lock;
    std::vector<std::string> names; // guarded by lock
};

Refusals& refusals()
{
    static Refusals instance;
    return instance;
}

bool isRefused(const char* threadName)
{
    auto& r = refusals();
    if (r.all.load() > 0)
        return true;
    const std::lock_guard<std::mutex> guard(r.lock);
    return std::find(r.names.begin(), r.names.end(), threadName) != r.names.end();
}

// Moves the entries of threads that have finished their work to ended. Their remaining code only returns.
void takeFinished(State& state, std::list<Entry>& ended)
{
    for (auto it = state.entries.begin(); it != state.entries.end();)
    {
        const auto next = std::next(it);
        if (it->finished)
            ended.splice(ended.end(), state.entries, it);
        it = next;
    }
}

// Joins threads taken out of the registry and drops their references on our code, outside every lock of ours. The
// caller runs on behalf of someone who holds the module (a host's exit, or work the host started), so the code it
// returns into stays mapped whatever reference goes.
void joinEnded(std::list<Entry>& ended, bool dropReferences)
{
    for (auto& entry : ended)
    {
        entry.thread.join();
        if (dropReferences && entry.codeReference != nullptr)
            ::dlclose(entry.codeReference);
    }
    ended.clear();
}

// Joins every thread at the end of the process, for a host that never called the module's exit. A module is never
// unloaded while it has threads, since each holds a reference on it.
class Registry
{
public:
    ~Registry()
    {
        // The loader may be running this: the references of the threads joined here are left to the process's end.
        join(kModuleExitWaitMs, true, false);
        const std::lock_guard<std::mutex> guard(state->lock);
        for (auto& entry : state->entries)
            entry.thread.detach(); // held: their code stays, and they keep the state alive
    }

    bool launch(const char* threadName, std::function<void()> work)
    {
        void* codeReference = nullptr;
        if (!referenceOwnCode(codeReference))
            return false; // the thread could outlive the module's code

        std::list<Entry> ended;
        bool started = false;
        {
            const std::lock_guard<std::mutex> guard(state->lock);
            takeFinished(*state, ended);

            auto& entry = state->entries.emplace_back();
            entry.stop.store(state->stopping);
            entry.codeReference = codeReference;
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
                started = true;
            }
            catch (const std::system_error&) // no thread could be made
            {
                state->entries.pop_back();
            }
        }

        joinEnded(ended, true);
        if (!started && codeReference != nullptr)
            ::dlclose(codeReference);
        return started;
    }

    // Waits at most timeoutMs for the threads to end and joins those that did. Asked to stop, it waits only for the
    // threads no earlier call found held, and reports those it finds held now.
    bool join(int timeoutMs, bool askToStop, bool dropReferences)
    {
        std::list<Entry> ended;
        int newlyHeld = 0;
        bool noneLeft = false;
        {
            std::unique_lock<std::mutex> guard(state->lock);
            if (askToStop)
            {
                state->stopping = true;
                for (auto& entry : state->entries)
                    entry.stop.store(true);
            }

            const auto awaitedEnded = [this, askToStop]
            {
                return std::all_of(state->entries.begin(), state->entries.end(),
                                   [askToStop](const Entry& entry)
                                   { return entry.finished || (askToStop && entry.reportedHeld); });
            };
            state->finished.wait_for(guard, std::chrono::milliseconds(timeoutMs), awaitedEnded);
            takeFinished(*state, ended);
            state->stopping = false;

            if (askToStop)
                for (auto& entry : state->entries)
                    if (!entry.reportedHeld)
                    {
                        entry.reportedHeld = true;
                        ++newlyHeld;
                    }
            noneLeft = state->entries.empty();
        }

        joinEnded(ended, dropReferences);
        if (newlyHeld > 0)
            juce::Logger::writeToLog(juce::String(JucePlugin_Name) + ": " + juce::String(newlyHeld) +
                                     " background thread(s) did not stop in time; the plug-in stays loaded");
        return noneLeft;
    }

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
    if (isRefused(threadName))
        return false;
    return registry().launch(threadName, std::move(work));
}

bool stopRequested()
{
    return currentEntry != nullptr && currentEntry->stop.load();
}

bool joinAll(int timeoutMs)
{
    return registry().join(timeoutMs, false, true);
}

bool stopAndJoinAll(int timeoutMs)
{
    return registry().join(timeoutMs, true, true);
}

ScopedLaunchRefusal::ScopedLaunchRefusal()
    : refusedName(nullptr)
{
    ++refusals().all;
}

ScopedLaunchRefusal::ScopedLaunchRefusal(const char* threadName)
    : refusedName(threadName)
{
    auto& r = refusals();
    const std::lock_guard<std::mutex> guard(r.lock);
    r.names.emplace_back(threadName);
}

ScopedLaunchRefusal::~ScopedLaunchRefusal()
{
    auto& r = refusals();
    if (refusedName == nullptr)
    {
        --r.all;
        return;
    }
    const std::lock_guard<std::mutex> guard(r.lock);
    r.names.erase(std::find(r.names.begin(), r.names.end(), refusedName));
}
} // namespace orvane::moduleThreads
