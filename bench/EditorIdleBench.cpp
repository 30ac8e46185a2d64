#include "ScratchDataHome.h"
#include "editor/KV41Editor.h"
#include "processor/KV41Processor.h"
#include "support/XDisplay.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

#include <cstdlib>
#include <ctime>

namespace juce
{
// JUCE's own dispatch step on Linux.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// An open editor at rest: CPU time over 10 s with the editor open (on a desktop window when a display is there) and
// nothing changing, as a share of one core. cpu_percent counts every thread of the process (the message thread, the
// processor's and JUCE's own threads, and any that ended within the window); cpu_ms is the same time;
// message_thread_cpu_percent is the message thread's part of it; threads is how many the process ran at the end.
// The display server's time is its own process's and is not counted. Run it on a display of its own:
// tests/support/run-on-xvfb.sh build/kav41_bench --benchmark_filter=EditorIdle
namespace
{
constexpr double kIdleSeconds = 10.0;

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int processThreadCount()
{
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++count;
        closedir(tasks);
    }
    return count;
}

void pumpFor(double seconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

} // namespace

static void BM_EditorIdle(benchmark::State& state)
{
    // Without a window manager opening a window raises harmless X errors; Xlib's own handler would end the run.
    kav41test::installXErrorHandler();
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    for (auto _ : state)
    {
        KV41Processor processor;
        processor.page.store(static_cast<int>(state.range(0)));
        KV41Editor editor(processor);
        const bool onDesktop = std::getenv("DISPLAY") != nullptr;
        if (onDesktop)
        {
            editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
            editor.setVisible(true);
        }

        pumpFor(1.0); // the first paint and the opening's deferred work
        const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double messageThreadBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        pumpFor(kIdleSeconds);
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        const double messageThread = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - messageThreadBefore;
        const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore;

        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * process / wall;
        state.counters["cpu_ms"] = process * 1000.0;
        state.counters["message_thread_cpu_percent"] = 100.0 * messageThread / wall;
        state.counters["threads"] = processThreadCount();
        state.counters["on_desktop"] = onDesktop ? 1 : 0;
    }
}
BENCHMARK(BM_EditorIdle)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
