#include "dsp/Lfo.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/WavetableLfo.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSamples = 512;

std::vector<float> makeNoise(int numSamples, juce::int64 seed)
{
    juce::Random random(seed);
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (auto& x : out)
        x = random.nextFloat() * 2.0f - 1.0f;
    return out;
}

orvane::StateVariableFilter makeFilter(int type)
{
    orvane::StateVariableFilter filter;
    filter.setSampleRate(kSampleRate);
    filter.setType(type);
    filter.setCutoffImmediately(1200.0f, false);
    filter.setResonanceImmediately(0.6f, false);
    filter.setGain(1.5f);
    filter.reset(true);
    return filter;
}
} // namespace

// Items are stereo frames: one left and one right sample through processBlock, steady coefficients.
static void BM_StateVariableFilterStereo(benchmark::State& state)
{
    auto filter = makeFilter(static_cast<int>(state.range(0)));
    auto left = makeNoise(kBlockSamples, 1);
    auto right = makeNoise(kBlockSamples, 2);

    for (auto _ : state)
    {
        filter.processBlock(left.data(), right.data(), kBlockSamples);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_StateVariableFilterStereo)->DenseRange(0, 7)->ArgName("type");

// The engine's usual calling pattern: processSample for channel 0 then channel 1, with the cutoff gliding all the time
// (a new target every block), so the tangent is evaluated on every frame.
static void BM_StateVariableFilterStereoGliding(benchmark::State& state)
{
    auto filter = makeFilter(orvane::StateVariableFilter::lowPass);
    auto left = makeNoise(kBlockSamples, 3);
    auto right = makeNoise(kBlockSamples, 4);
    float cutoffHz = 500.0f;

    for (auto _ : state)
    {
        cutoffHz = cutoffHz > 8000.0f ? 500.0f : cutoffHz * 1.5f;
        filter.setCutoff(cutoffHz);
        for (int i = 0; i < kBlockSamples; ++i)
        {
            left[static_cast<size_t>(i)] = filter.processSample(left[static_cast<size_t>(i)], 0);
            right[static_cast<size_t>(i)] = filter.processSample(right[static_cast<size_t>(i)], 1);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_StateVariableFilterStereoGliding);

// Items are LFO outputs (one getNextSample each), per waveform.
static void BM_Lfo(benchmark::State& state)
{
    orvane::Lfo lfo;
    lfo.setWaveform(static_cast<int>(state.range(0)));
    lfo.prepare(kSampleRate / 16.0);
    lfo.setFrequency(5.5);
    lfo.setDepth(0.7f);

    for (auto _ : state)
        for (int i = 0; i < kBlockSamples; ++i)
            benchmark::DoNotOptimize(lfo.getNextSample());

    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_Lfo)->DenseRange(0, 10)->ArgName("waveform");

// Items are reads, as the echo (random table) and the phaser (centred sine) make them per sample.
static void BM_WavetableLfo(benchmark::State& state)
{
    auto lfo = std::make_unique<orvane::WavetableLfo>();
    lfo->prepare(kSampleRate);
    lfo->setRate(3.0f);
    lfo->setDepth(0.8f);
    const bool centred = state.range(0) != 0;

    for (auto _ : state)
        for (int i = 0; i < kBlockSamples; ++i)
            benchmark::DoNotOptimize(centred ? lfo->getNextCentred(0) : lfo->getNextBipolar(4));

    state.SetItemsProcessed(state.iterations() * kBlockSamples);
}
BENCHMARK(BM_WavetableLfo)->Arg(0)->Arg(1)->ArgName("centred");
