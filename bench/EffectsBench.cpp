/*
 * Times four audio effects on the same seeded stereo noise at 48 kHz in 512-sample blocks. Each
 * benchmark sets up and prepares one unit, then hands it to runUnit. runUnit refills the left and
 * right buffers from the noise every iteration, processes them in place with a settled mix of 0.5
 * and an enable of 1, and reports a per-frame time. Every benchmark is timed in real time rather
 * than CPU time, so work that a unit does on other threads is counted too.
 */
#include "BinaryData.h"
#include "engine/DriveEffect.h"
#include "engine/EchoEffect.h"
#include "engine/PhaserEffect.h"
#include "engine/SpringReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

orvane::LinearRamp settledRamp(float value)
{
    // Current and target are set equal, so the unit sees a constant value rather than a glide.
    orvane::LinearRamp ramp;
    ramp.reset(kSampleRate, 0.01);
    ramp.setCurrentAndTarget(value);
    return ramp;
}

// Processes stereo noise blocks through a running unit; time_per_sample is the wall time per stereo sample frame (the
// spring's convolution tail runs on its own thread).
template <typename Unit> void runUnit(benchmark::State& state, Unit& unit)
{
    juce::Random random(1);
    std::vector<float> noise(2 * kBlockSize);
    // nextFloat's [0, 1) maps to [-0.25, 0.25); seed 1 gives the same noise on every run.
    for (auto& x : noise)
        x = 0.5f * random.nextFloat() - 0.25f;

    std::vector<float> left(kBlockSize), right(kBlockSize);
    auto mix = settledRamp(0.5f);
    auto enable = settledRamp(1.0f);

    for (auto _ : state)
    {
        // The buffers are refilled each block because process writes in place. Left takes the
        // first half of the noise and right the second, so the two channels differ.
        std::copy(noise.begin(), noise.begin() + kBlockSize, left.begin());
        std::copy(noise.begin() + kBlockSize, noise.end(), right.begin());
        unit.process(left.data(), right.data(), kBlockSize, mix, enable);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }

    // The rate counter is 512 samples per iteration over elapsed time, and kInvert turns it into
    // time per sample; for example, 10 µs per block reads as about 19.5 ns per frame.
    state.counters["time_per_sample"] =
        benchmark::Counter(kBlockSize, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_DriveEffect(benchmark::State& state)
{
    DriveEffect unit;
    unit.prepare(kSampleRate);
    unit.setDrive(0.5f);
    unit.setTone(0.5f);
    runUnit(state, unit);
}
BENCHMARK(BM_DriveEffect)->UseRealTime();

static void BM_EchoEffect(benchmark::State& state)
{
    auto unit = std::make_unique<EchoEffect>();
    unit->prepare(kSampleRate);
    unit->setSync(true);
    unit->setTempo(120.0);
    unit->setDelayRate(0.36f);
    unit->setFeedback(0.5f);
    unit->setInputGate(1.0f);
    unit->reset();
    runUnit(state, *unit);
}
BENCHMARK(BM_EchoEffect)->UseRealTime();

// Feedback gain 0 (the default patch: no sample waits for the one before) and 0.5.
static void BM_PhaserEffect(benchmark::State& state)
{
    PhaserEffect unit;
    unit.prepare(kSampleRate);
    unit.setRate(0.45f);
    // Argument 0 gives feedback 0 and argument 50 gives 0.5.
    unit.setFeedback((float)state.range(0) / 100.0f);
    runUnit(state, unit);
}
BENCHMARK(BM_PhaserEffect)->ArgName("feedback_percent")->Arg(0)->Arg(50)->UseRealTime();

static void BM_SpringReverb(benchmark::State& state)
{
    auto unit = std::make_unique<SpringReverb>(BinaryData::Coilwave_stereo_wav,
                                               static_cast<std::size_t>(BinaryData::Coilwave_stereo_wavSize));
    unit->prepare(kSampleRate, kBlockSize);
    unit->setPreDelay(0.1f);
    unit->setTone(0.5f);
    unit->reset();
    runUnit(state, *unit);
}
BENCHMARK(BM_SpringReverb)->UseRealTime();
