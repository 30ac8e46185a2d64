#include "InstrumentCpuClock.h"
#include "ProcessorBenchRig.h"
#include "ScratchDataHome.h"

#include <benchmark/benchmark.h>

#include <map>

// The whole instrument as a host runs it: stereo at 48 kHz, with 0, 8 or 61 keys held, the effect units all off or
// all on. Reports nanoseconds per output sample: per_sample is wall time on the calling thread, cpu_per_sample the CPU
// time of every thread the instrument runs (what the host pays: the audio thread and the processor's own threads,
// e.g. the spring's convolution tail), audio_cpu_per_sample the calling thread's alone.
namespace
{
void setCounters(benchmark::State& state, int blockSize, const bench::InstrumentCpuClock::Reading& start,
                 const bench::InstrumentCpuClock::Reading& end, int threads)
{
    // Seconds per stereo output sample (shown with an SI prefix, "n" for nanoseconds).
    state.counters["per_sample"] =
        benchmark::Counter(blockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    const double samples = static_cast<double>(state.iterations()) * blockSize;
    state.counters["cpu_per_sample"] = benchmark::Counter((end.totalSeconds - start.totalSeconds) / samples);
    state.counters["audio_cpu_per_sample"] = benchmark::Counter((end.audioSeconds - start.audioSeconds) / samples);
    state.counters["threads"] = threads;
}

// CPU per sample at each block size, for the ratio to block 64.
std::map<int, double> cpuPerSampleByBlockSize;
} // namespace

// 64-sample blocks.
static void BM_ProcessorBlock(benchmark::State& state)
{
    constexpr int kBlockSize = 64;
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    const bench::InstrumentCpuClock clock;
    bench::ProcessorBenchRig rig(kBlockSize, static_cast<int>(state.range(0)), state.range(1) != 0);

    const auto start = clock.read();
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize(rig.output());
    }
    setCounters(state, kBlockSize, start, clock.read(), clock.threadCount());
}

BENCHMARK(BM_ProcessorBlock)
    ->ArgNames({"keys", "effects"})
    ->ArgsProduct({{0, 8, 61}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Everything on (both ensembles, the four effects, 8 keys) at several block sizes; vs_block_64 is the CPU per sample
// against that of 64-sample blocks, measured first in the same run.
static void BM_ProcessorBlockSize(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    const bench::InstrumentCpuClock clock;
    bench::ProcessorBenchRig rig(blockSize, 8, true);

    const auto start = clock.read();
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize(rig.output());
    }
    const auto end = clock.read();
    setCounters(state, blockSize, start, end, clock.threadCount());

    const double cpuPerSample = (end.totalSeconds - start.totalSeconds) / (double)state.iterations() / blockSize;
    cpuPerSampleByBlockSize[blockSize] = cpuPerSample;
    if (const auto reference = cpuPerSampleByBlockSize.find(64); reference != cpuPerSampleByBlockSize.end())
        state.counters["vs_block_64"] = cpuPerSample / reference->second;
}

BENCHMARK(BM_ProcessorBlockSize)
    ->ArgName("block")
    ->Arg(64)
    ->Arg(16)
    ->Arg(32)
    ->Arg(128)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
