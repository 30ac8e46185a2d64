/*
 * Times the IIR, one-pole TPT and multimode SVF filters on seeded stereo noise. The block
 * benchmarks share runBlocks, which after each pass scales the output by 0.5 and adds 0.25, so the
 * next pass filters a bounded signal that never decays to denormals. The per-sample and gliding
 * benchmarks repeat the same mapping inline. Items count samples per channel, so the reported time
 * per item is the cost of one stereo frame.
 */
#include "dsp/IIRFilter.h"
#include "dsp/MultiModeSVF.h"
#include "dsp/OnePoleTPTFilter.h"

#include <benchmark/benchmark.h>

#include <vector>

// Stereo blocks of 512 samples at 48 kHz; items are samples per channel, so the reported time per item is the cost of
// one stereo sample frame.
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSamples = 512;
constexpr int kChannels = 2;

// Seed 1 fills both channels with values in [-1, 1), the same on every run.
juce::AudioBuffer<float> makeNoise()
{
    juce::AudioBuffer<float> buffer(kChannels, kBlockSamples);
    juce::Random random(1);
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < kBlockSamples; ++i)
            buffer.setSample(c, i, random.nextFloat() * 2.0f - 1.0f);
    return buffer;
}

template <typename Filter> void runBlocks(benchmark::State& state, Filter& filter)
{
    auto buffer = makeNoise();
    juce::dsp::AudioBlock<float> block(buffer);
    for (auto _ : state)
    {
        // The block is filtered in place, and the result is fed back as the next iteration's input
        // after the mapping below.
        filter.process(block);
        benchmark::DoNotOptimize(buffer.getReadPointer(0));
        benchmark::ClobberMemory();
        block.multiplyBy(0.5f); // keeps the signal bounded without letting it decay to denormals
        block.add(0.25f);
    }
    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
} // namespace

// Argument: the filter order (1, 2, 3 run dedicated loops, 4 the general one).
static void BM_IIRFilterStereo(benchmark::State& state)
{
    const int order = (int)state.range(0);
    orvane::IIRFilter<float> filter;
    if (order == 2)
    {
        filter.setType(orvane::IIRFilter<float>::lowPass);
    }
    else
    {
        // Every order gets b all 0.1 and a = [1, -0.5, 0, …], which is one pole at 0.5. The DC
        // gain is (order+1)·0.1/0.5: 0.4 for order 1, 0.8 for order 3 and 1.0 for order 4, so the
        // signal stays bounded.
        std::vector<float> b((size_t)order + 1, 0.1f), a((size_t)order + 1, 0.0f);
        a[0] = 1.0f;
        a[1] = -0.5f;
        filter.setCoefficients(orvane::IIRCoefficients<float>(b.data(), a.data(), order));
    }
    filter.prepare(kSampleRate, kBlockSamples, kChannels);
    runBlocks(state, filter);
}
BENCHMARK(BM_IIRFilterStereo)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

static void BM_IIRFilterStereoPerSample(benchmark::State& state)
{
    orvane::IIRFilter<float> filter;
    filter.setType(orvane::IIRFilter<float>::lowShelf);
    filter.setFrequency(3.0f);
    filter.setQ(0.1f);
    filter.setGain(0.5011872f);
    filter.prepare(kSampleRate, kBlockSamples, kChannels);

    auto buffer = makeNoise();
    for (auto _ : state)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            float* samples = buffer.getWritePointer(c);
            for (int i = 0; i < kBlockSamples; ++i)
                samples[i] = filter.processSample(c, samples[i]) * 0.5f + 0.25f;
        }
        benchmark::ClobberMemory();
    }
    // One item per sample per channel, so a stereo frame counts once.
    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_IIRFilterStereoPerSample);

static void BM_OnePoleTPTStereo(benchmark::State& state)
{
    orvane::OnePoleTPTFilter<float> filter;
    // The argument is passed straight through as the filter type.
    filter.setType((int)state.range(0));
    filter.setCutoffFrequency(2000.0f);
    filter.prepare(kSampleRate, kBlockSamples, kChannels);
    runBlocks(state, filter);
}
BENCHMARK(BM_OnePoleTPTStereo)->Arg(0)->Arg(1)->Arg(2);

// Arguments: saturation (0 none, 1 tanh, 2 arctangent) and whether the mode weights are gliding.
static void BM_MultiModeSVFStereo(benchmark::State& state)
{
    orvane::MultiModeSVF<float> filter;
    filter.setParameters(orvane::MultiModeSVF<float>::highShelf, (int)state.range(0), 3000.0f, 0.7f, 2.0f);
    filter.prepare(kSampleRate, kBlockSamples, kChannels);
    // A nonzero second argument alternates the gain target every block.
    const bool gliding = state.range(1) != 0;

    auto buffer = makeNoise();
    juce::dsp::AudioBlock<float> block(buffer);
    float gain = 0.5f;
    for (auto _ : state)
    {
        if (gliding)
        {
            gain = gain == 0.5f ? 2.0f : 0.5f; // a new target every block keeps the smoothers running
            filter.setGain(gain);
        }
        filter.process(block);
        benchmark::ClobberMemory();
        block.multiplyBy(0.5f);
        block.add(0.25f);
    }
    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_MultiModeSVFStereo)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({2, 0});
