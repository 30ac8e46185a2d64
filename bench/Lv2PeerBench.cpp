#include "InstrumentCpuClock.h"
#include "Lv2Host.h"
#include "ProcessorBenchRig.h"
#include "ScratchDataHome.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <memory>
#include <utility>

// KAV-41 beside two peer organs run through their LV2 builds (Debian packages setbfree and foo-yc20), at 48 kHz in
// 64-sample blocks with 0 and 8 keys held: cpu_per_frame is the CPU time of every thread an instrument runs per stereo
// output frame. The peers run first; each KAV-41 row then prints its ratio to them (vs_setBfree, vs_foo_yc20). A peer
// that is not installed is reported as skipped and left out of the ratios.
namespace
{
constexpr int kBlockSize = 64;
constexpr int kLowestKey = 36;
constexpr int kSettlingBlocks = 200;

struct Peer
{
    const char* name;
    const char* uri;
    const char* ratioName;
};

// setBfree's synth includes its rotary speaker and reverb.
constexpr std::array<Peer, 2> kPeers{{{"setBfree", "http://gareus.org/oss/lv2/b_synth", "vs_setBfree"},
                                      {"foo-yc20", "http://studionumbersix.com/foo/lv2/yc20", "vs_foo_yc20"}}};

std::map<std::pair<size_t, int>, double> peerCpuPerFrame; // (peer, keys)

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

double cpuPerFrame(const benchmark::State& state, const bench::InstrumentCpuClock::Reading& start,
                   const bench::InstrumentCpuClock::Reading& end)
{
    return (end.totalSeconds - start.totalSeconds) / ((double)state.iterations() * kBlockSize);
}
} // namespace

static void BM_PeerOrgan(benchmark::State& state)
{
    const auto& peer = kPeers[(size_t)state.range(0)];
    const int keys = (int)state.range(1);

    const bench::InstrumentCpuClock clock;
    const auto host = loadSettledPeer(state, peer, keys);
    if (host == nullptr)
        return;

    const auto start = clock.read();
    for (auto _ : state)
    {
        host->run();
        benchmark::DoNotOptimize(host->output(0));
    }
    const auto end = clock.read();

    const double perFrame = cpuPerFrame(state, start, end);
    peerCpuPerFrame[{(size_t)state.range(0), keys}] = perFrame;
    state.SetLabel(peer.name);
    state.counters["cpu_per_frame"] = perFrame;
    state.counters["output_peak"] = blockPeak(host->output(0));
    state.counters["threads"] = clock.threadCount();
}

BENCHMARK(BM_PeerOrgan)
    ->ArgNames({"peer", "keys"})
    ->ArgsProduct({{0, 1}, {0, 8}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

static void BM_Kav41BesidePeers(benchmark::State& state)
{
    const int keys = (int)state.range(0);
    const bool effectsOn = state.range(1) != 0;
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    const bench::InstrumentCpuClock clock;
    bench::ProcessorBenchRig rig(kBlockSize, keys, effectsOn);

    const auto start = clock.read();
    for (auto _ : state)
    {
        rig.processBlock();
        benchmark::DoNotOptimize(rig.output());
    }
    const auto end = clock.read();

    const double perFrame = cpuPerFrame(state, start, end);
    state.counters["output_peak"] = blockPeak(rig.output());
    state.SetLabel(effectsOn ? "KAV-41, everything on" : "KAV-41, effects off");
    state.counters["cpu_per_frame"] = perFrame;
    for (size_t p = 0; p < kPeers.size(); ++p)
        if (const auto peer = peerCpuPerFrame.find({p, keys}); peer != peerCpuPerFrame.end())
            state.counters[kPeers[p].ratioName] = perFrame / peer->second;
}

BENCHMARK(BM_Kav41BesidePeers)
    ->ArgNames({"keys", "effects"})
    ->ArgsProduct({{0, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// KAV-41 and setBfree run by turns in one loop, kTurnBlocks blocks each, so that both see the same load on a busy
// machine: vs_setBfree is the ratio of their CPU per frame. KAV-41's share is every thread's CPU time over the run
// less the calling thread's time inside setBfree's turns (its spring thread may finish a job during them).
static void BM_Kav41ByTurnsWithSetBfree(benchmark::State& state)
{
    constexpr int kTurnBlocks = 16;
    const int keys = (int)state.range(0);
    const bool effectsOn = state.range(1) != 0;
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    const auto peer = loadSettledPeer(state, kPeers[0], keys);
    if (peer == nullptr)
        return;

    const bench::InstrumentCpuClock clock;
    bench::ProcessorBenchRig rig(kBlockSize, keys, effectsOn);

    double peerSeconds = 0.0;
    const auto start = clock.read();
    for (auto _ : state)
    {
        for (int block = 0; block < kTurnBlocks; ++block)
        {
            rig.processBlock();
            benchmark::DoNotOptimize(rig.output());
        }

        const double peerStart = bench::callingThreadCpuSeconds();
        for (int block = 0; block < kTurnBlocks; ++block)
        {
            peer->run();
            benchmark::DoNotOptimize(peer->output(0));
        }
        peerSeconds += bench::callingThreadCpuSeconds() - peerStart;
    }
    const auto end = clock.read();

    const double frames = (double)state.iterations() * kTurnBlocks * kBlockSize;
    const double oursPerFrame = (end.totalSeconds - start.totalSeconds - peerSeconds) / frames;
    const double peerPerFrame = peerSeconds / frames;
    state.SetLabel(effectsOn ? "KAV-41, everything on" : "KAV-41, effects off");
    state.counters["cpu_per_frame"] = oursPerFrame;
    state.counters["setBfree_cpu_per_frame"] = peerPerFrame;
    state.counters["vs_setBfree"] = oursPerFrame / peerPerFrame;
}

BENCHMARK(BM_Kav41ByTurnsWithSetBfree)
    ->ArgNames({"keys", "effects"})
    ->ArgsProduct({{0, 8}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
