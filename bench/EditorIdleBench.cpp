#include "ScratchDataHome.h"
#include "editor/KV41Editor.h"
#include "processor/KV41Processor.h"
#include "support/XDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace juce
{
// JUCE's own dispatch step on Linux.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// An open editor at rest: the message thread's CPU time over 10 s with the editor open (on a desktop window when a
// display is there) and nothing changing. Reports the share of one core the message thread used. Run it on a display
// of its own: tests/support/run-on-xvfb.sh build/kav41_bench --benchmark_filter=EditorIdle
namespace
{
constexpr double kIdleSeconds = 10.0;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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
        const double cpuBefore = threadCpuSeconds();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        pumpFor(kIdleSeconds);
        const double cpu = threadCpuSeconds() - cpuBefore;
        const double wall = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;

        state.SetIterationTime(wall);
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = cpu * 1000.0;
        state.counters["on_desktop"] = onDesktop ? 1 : 0;
    }
}
BENCHMARK(BM_EditorIdle)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
