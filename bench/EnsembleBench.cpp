/*
 * Times the ensemble on two fixed sine blocks, with both sections enabled and panned apart,
 * reporting samples processed and time per sample.
 */
#include "engine/BbdEnsemble.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The ensemble as the engine runs it at 48 kHz: both sections through the lines, noise on, 512-sample blocks.
static void BM_BbdEnsembleBothSections(benchmark::State& state)
{
    constexpr double kSampleRate = 48000.0;
    constexpr int kBlockSize = 512;

    BbdEnsemble ensemble;
    ensemble.setStages(512);
    ensemble.setLineVoicing(false);
    ensemble.setModeLevels(0.063095726f, 0.0001f);
    ensemble.setInputLevel(0.5011872f);
    ensemble.setOrganPan(false, -0.3f);
    ensemble.setStringsPan(false, 0.3f);
    ensemble.setNoiseLevel(3.1622778e-05f);
    ensemble.setOrganEnsemble(true);
    ensemble.setStringsEnsemble(true);
    ensemble.prepare(kBlockSize, 2, kSampleRate);
    ensemble.setTone(0.5f);

    juce::AudioBuffer<float> organSource(1, kBlockSize), stringsSource(1, kBlockSize);
    for (int i = 0; i < kBlockSize; ++i)
    {
        // At 48 kHz, 0.0342 rad/sample is about 261 Hz and 0.0513 is about 392 Hz, so the two
        // sections get different pitches.
        organSource.setSample(0, i, 0.3f * (float)std::sin(0.0342 * i));
        stringsSource.setSample(0, i, 0.3f * (float)std::sin(0.0513 * i));
    }

    juce::AudioBuffer<float> organ(1, kBlockSize), strings(1, kBlockSize), output(2, kBlockSize);

    for (auto _ : state)
    {
        // Inputs are refilled and the output cleared every block, so each iteration starts from
        // identical buffers.
        organ.copyFrom(0, 0, organSource, 0, 0, kBlockSize);
        strings.copyFrom(0, 0, stringsSource, 0, 0, kBlockSize);
        output.clear();
        // Because this call is inside the timed loop, whatever setting the tone costs per block is
        // measured together with process.
        ensemble.setTone(0.5f);
        ensemble.process(juce::dsp::AudioBlock<float>(organ), juce::dsp::AudioBlock<float>(strings),
                         juce::dsp::AudioBlock<float>(output));
        benchmark::DoNotOptimize(output.getReadPointer(0));
    }

    state.SetItemsProcessed(state.iterations() * kBlockSize);
    // iterations × 512 samples is treated as a rate over elapsed time and then inverted, which
    // gives the time per sample.
    state.counters["ns_per_sample"] = benchmark::Counter((double)state.iterations() * kBlockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BbdEnsembleBothSections);
