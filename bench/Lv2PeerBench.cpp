#include "ByTurns.h"
#include "InstrumentCpuClock.h"
#include "Lv2Host.h"
#include "ProcessorBenchRig.h"
#include "ScratchDataHome.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

// KAV-41 beside two peer organs run through their LV2 builds (Debian packages setbfree and foo-yc20), at 48 kHz in
// 64-sample blocks with 0 and 8 keys held, our effect units all on or all off. Each pair runs by turns in one thread
// (see ByTurns.h for the counters): vs_peer is KAV-41's CPU over the peer's, all threads, over all rounds, beside the
// median and quartiles of the per-round ratios (a burst of load in a few rounds moves the total but not the median).
// Both run with denormals flushed; ftz_daz and peer_ftz_daz are 1 when every block found FTZ and DAZ set inside it. A
// peer that is not installed is reported as skipped.
namespace
{
constexpr int kBlockSize = 64;
constexpr int kLowestKey = 36;
constexpr int kSettlingBlocks = 200;
// The spring's convolution hands its tail partition (8192 samples at this block size) to its own thread once a
// partition: a round as long carries one of those jobs.
constexpr int kRoundFrames = 8192;

struct Peer
{
    const char* name;
    const char* uri;
};

// setBfree's synth includes its rotary speaker and reverb.
constexpr std::array<Peer, 2> kPeers{
    {{"setBfree", "http://gareus.org/oss/lv2/b_synth"}, {"foo-yc20", "http://studionumbersix.com/foo/lv2/yc20"}}};

// The last block's peak: shows that held keys sound.
double blockPeak(const float* samples)
{
    const auto range = juce::FloatVectorOperations::findMinAndMax(samples, kBlockSize);
    return juce::jmax(-range.getStart(), range.getEnd());
}

// The peer with keys held from kLowestKey up and left to settle; null (and the benchmark skipped) when the peer is not
// installed.
std::unique_ptr<bench::Lv2Host> loadSettledPeer(benchmark::State& state, const Peer& peer, int keys)
{
    auto host = bench::Lv2Host::load(peer.uri, bench::ProcessorBenchRig::kSampleRate, kBlockSize);
    if (host == nullptr)
    {
        state.SkipWithError((std::string(peer.name) + " (LV2) is not installed").c_str());
        for (auto _ : state)
        {
        }
        return nullptr;
    }

    for (int key = 0; key < keys; ++key)
        host->noteOn(1, kLowestKey + key, 100);
    for (int block = 0; block < kSettlingBlocks; ++block)
        host->run();
    return host;
}
} // namespace

static void BM_Kav41ByTurnsWithPeer(benchmark::State& state)
{
    const auto& peer = kPeers[(size_t)state.range(0)];
    const int keys = (int)state.range(1);
    const bool effectsOn = state.range(2) != 0;
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    // Each side's clock keeps the threads that side started, so neither is charged for the other's.
    bench::InstrumentCpuClock peerClock;
    const auto host = loadSettledPeer(state, peer, keys);
    if (host == nullptr)
        return;
    peerClock.keepThreadsAliveNow();

    bench::InstrumentCpuClock clock;
    bench::ProcessorBenchRig rig(kBlockSize, keys, effectsOn);
    clock.keepThreadsAliveNow();

    bench::Contender kav41Side{[&]
                               {
                                   rig.processBlock();
                                   benchmark::DoNotOptimize(rig.output());
                               },
                               clock};
    bench::Contender peerSide{[&]
                              {
                                  host->run();
                                  benchmark::DoNotOptimize(host->output(0));
                              },
                              peerClock};
    bench::timeByTurns(state, {kBlockSize, kRoundFrames}, kav41Side, peerSide);

    bench::labelByTurns(state,
                        std::string(effectsOn ? "KAV-41 everything on" : "KAV-41 effects off") + " vs " + peer.name);
    state.counters["output_peak"] = blockPeak(rig.output());
    state.counters["peer_output_peak"] = blockPeak(host->output(0));
    state.counters["ftz_daz"] = rig.floatMode().alwaysFlushed() ? 1 : 0;
    state.counters["peer_ftz_daz"] = host->floatMode().alwaysFlushed() ? 1 : 0;
}

BENCHMARK(BM_Kav41ByTurnsWithPeer)
    ->ArgNames({"peer", "keys", "effects"})
    ->ArgsProduct({{0, 1}, {0, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
