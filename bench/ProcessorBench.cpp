#include "InstrumentCpuClock.h"
#include "ScratchDataHome.h"
#include "processor/KV41Processor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The whole instrument as a host runs it: stereo at 48 kHz in 64-sample blocks, with 0, 8 or 61 keys held, the
// effect units all off or all on. Reports nanoseconds per output sample: per_sample is wall time on the calling
// thread, cpu_per_sample the CPU time of every thread the instrument runs (what the host pays: the audio thread and
// the processor's own threads, e.g. the spring's convolution tail), audio_cpu_per_sample the calling thread's alone.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 64;
constexpr int kLowestKey = 36;
} // namespace

static void BM_ProcessorBlock(benchmark::State& state)
{
    const int heldKeys = static_cast<int>(state.range(0));
    const bool effectsOn = state.range(1) != 0;

    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    {
        const bench::InstrumentCpuClock clock;
        KV41Processor processor;
        processor.setPlayConfigDetails(0, 2, kSampleRate, kBlockSize);
        processor.prepareToPlay(kSampleRate, kBlockSize);

        for (auto* parameter :
             {processor.strings4, processor.organII, processor.organEnsemble, processor.stringsEnsemble})
            parameter->setValueNotifyingHost(1.0f);

        if (effectsOn)
            for (auto* parameter :
                 {processor.driveEnable, processor.echoEnable, processor.phaserEnable, processor.springEnable})
                parameter->setValueNotifyingHost(1.0f);

        juce::AudioBuffer<float> buffer(2, kBlockSize);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);

        for (int key = 0; key < heldKeys; ++key)
            midi.addEvent(juce::MidiMessage::noteOn(1, kLowestKey + key, 0.8f), 0);
        processor.processBlock(buffer, midi);

        // Let the envelopes and the effects' fades settle before measuring.
        for (int block = 0; block < 200; ++block)
            processor.processBlock(buffer, midi);

        const auto start = clock.read();
        for (auto _ : state)
        {
            processor.processBlock(buffer, midi);
            benchmark::DoNotOptimize(buffer.getReadPointer(0));
        }
        const auto end = clock.read();

        // Seconds per stereo output sample (shown with an SI prefix, "n" for nanoseconds).
        state.counters["per_sample"] =
            benchmark::Counter(kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        const double samples = static_cast<double>(state.iterations()) * kBlockSize;
        state.counters["cpu_per_sample"] = benchmark::Counter((end.totalSeconds - start.totalSeconds) / samples);
        state.counters["audio_cpu_per_sample"] = benchmark::Counter((end.audioSeconds - start.audioSeconds) / samples);
        state.counters["threads"] = clock.threadCount();
    }
}

BENCHMARK(BM_ProcessorBlock)
    ->ArgNames({"keys", "effects"})
    ->ArgsProduct({{0, 8, 61}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
