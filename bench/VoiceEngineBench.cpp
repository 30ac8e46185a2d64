/*
 * Google Benchmark timings of the voice engine's block rendering at 48 kHz in 256-sample blocks,
 * with every section and modulation that makeEngine sets switched on. One case holds 0, 8 or 61
 * keys, struck once and left to settle before timing. The other lets go of one of 28 held keys and
 * strikes it again on alternate blocks. Both report samples processed and the time per sample.
 */
#include "engine/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double kBenchRateHz = 48000.0;
constexpr int kHostBlockSamples = 256;
constexpr int kWarmUpBlocks = 100; // 0.53 s: envelopes, ramps and the strings ramp settled

// All three sections sounding, both organ voices open, vibrato and drift running.
std::unique_ptr<VoiceEngine> makeEngine()
{
    auto engine = std::make_unique<VoiceEngine>();
    engine->prepare(kBenchRateHz);
    engine->organGain.setTarget(0.8f);
    engine->organVoiceAGain.setTarget(1.0f);
    engine->organVoiceBGain.setTarget(1.0f);
    engine->stringsGain.setTarget(1.0f);
    engine->strings8Gain.setTarget(1.0f);
    engine->strings4Gain.setTarget(1.0f);
    for (auto& ramp : engine->footageRamps)
        ramp.setTarget(1.0f);
    engine->setVibratoDelay(0.0);
    engine->vibratoLfo.setFrequency(5.5);
    engine->setDriftRate(0.3f);
    engine->setDriftAmount(0.5f);
    return engine;
}

void setRate(benchmark::State& state)
{
    // Items are samples: iterations times the block length.
    state.SetItemsProcessed(state.iterations() * kHostBlockSamples);
    // kIsRate divides the sample count by the elapsed time and kInvert turns that over, so the
    // counter gives time per sample rather than samples per second.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHostBlockSamples,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// keyCount keys held.
void BM_VoiceEngine(benchmark::State& state)
{
    const auto keyCount = static_cast<int>(state.range(0));
    auto engine = makeEngine();

    juce::AudioBuffer<float> organ(1, kHostBlockSamples), strings(1, kHostBlockSamples);
    juce::MidiBuffer notes;
    for (int k = 0; k < keyCount; ++k)
        notes.addEvent(juce::MidiMessage::noteOn(1, 36 + (keyCount == 61 ? k : 3 * k + 12), juce::uint8(100)), 0);

    const juce::MidiBuffer none;
    // The note-ons go in one untimed block and the warm-up blocks carry no events, so the timed
    // loop measures only sustained keys.
    engine->processBlock(organ, strings, notes, kHostBlockSamples);
    for (int i = 0; i < kWarmUpBlocks; ++i)
        engine->processBlock(organ, strings, none, kHostBlockSamples);

    for (auto _ : state)
    {
        engine->processBlock(organ, strings, none, kHostBlockSamples);
        // Keeps the rendered output observable, so the compiler cannot drop the processing as
        // unused.
        benchmark::DoNotOptimize(organ.getReadPointer(0));
        benchmark::DoNotOptimize(strings.getReadPointer(0));
    }

    setRate(state);
}

// 28 keys held; every block one of them is let go and struck again, so the held keys' gain glides all the time.
void BM_VoiceEngineWhileTheCountChanges(benchmark::State& state)
{
    constexpr int kKeys = 28;
    auto engine = makeEngine();

    juce::AudioBuffer<float> organ(1, kHostBlockSamples), strings(1, kHostBlockSamples);
    juce::MidiBuffer notes;
    for (int k = 0; k < kKeys; ++k)
        notes.addEvent(juce::MidiMessage::noteOn(1, 36 + k, juce::uint8(100)), 0);
    engine->processBlock(organ, strings, notes, kHostBlockSamples);

    juce::MidiBuffer lifts[kKeys], strikes[kKeys];
    for (int k = 0; k < kKeys; ++k)
    {
        lifts[k].addEvent(juce::MidiMessage::noteOff(1, 36 + k), 0);
        strikes[k].addEvent(juce::MidiMessage::noteOn(1, 36 + k, juce::uint8(100)), 0);
    }

    int block = 0;
    for (auto _ : state)
    {
        // Even blocks lift key k and odd blocks strike it again: block 0 lifts 36, block 1 strikes
        // 36, block 2 lifts 37, and after 56 blocks the cycle returns to 36.
        const int k = (block / 2) % kKeys;
        engine->processBlock(organ, strings, (block & 1) == 0 ? lifts[k] : strikes[k], kHostBlockSamples);
        ++block;
        benchmark::DoNotOptimize(organ.getReadPointer(0));
        benchmark::DoNotOptimize(strings.getReadPointer(0));
    }

    setRate(state);
}
} // namespace

BENCHMARK(BM_VoiceEngine)->ArgName("keys")->Arg(0)->Arg(8)->Arg(61);
BENCHMARK(BM_VoiceEngineWhileTheCountChanges);
