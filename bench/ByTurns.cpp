#include "ByTurns.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench
{
namespace
{
// About 21 ms of audio at 48 kHz in 64-sample blocks: long enough for the CPU clocks, short enough that a burst of load
// from elsewhere falls on both sides rather than on one.
constexpr int kTurnBlocks = 16;

void takeTurn(const Contender& side)
{
    for (int block = 0; block < kTurnBlocks; ++block)
        side.runBlock();
}

// Linear interpolation between the closest ranks.
double quantile(const std::vector<double>& sorted, double q)
{
    const double position = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<size_t>(std::floor(position));
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (position - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}
} // namespace

void timeByTurns(benchmark::State& state, int blockSize, int roundBlocks, const Contender& ours, const Contender& peer)
{
    const int turnsPerRound = std::max(1, roundBlocks / kTurnBlocks);
    std::vector<double> ratios;
    ratios.reserve(static_cast<size_t>(state.max_iterations));
    double oursSeconds = 0.0, peerSeconds = 0.0;

    // The threads' clocks are read between rounds, outside either side's calling-thread time.
    double oursThreads = ours.clock.read().ownThreadsSeconds();
    double peerThreads = peer.clock.read().ownThreadsSeconds();

    for (auto _ : state)
    {
        double oursRound = 0.0, peerRound = 0.0;
        for (int turn = 0; turn < turnsPerRound; ++turn)
        {
            const bool oursFirst = turn % 2 == 0;
            const double start = callingThreadCpuSeconds();
            takeTurn(oursFirst ? ours : peer);
            const double middle = callingThreadCpuSeconds();
            takeTurn(oursFirst ? peer : ours);
            const double end = callingThreadCpuSeconds();
            oursRound += oursFirst ? middle - start : end - middle;
            peerRound += oursFirst ? end - middle : middle - start;
        }

        const double oursThreadsNow = ours.clock.read().ownThreadsSeconds();
        const double peerThreadsNow = peer.clock.read().ownThreadsSeconds();
        oursRound += oursThreadsNow - oursThreads;
        peerRound += peerThreadsNow - peerThreads;
        oursThreads = oursThreadsNow;
        peerThreads = peerThreadsNow;

        oursSeconds += oursRound;
        peerSeconds += peerRound;
        if (peerRound > 0.0)
            ratios.push_back(oursRound / peerRound);
    }

    if (ratios.empty())
        return;

    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_peer"] = quantile(ratios, 0.5);
    state.counters["vs_peer_q1"] = quantile(ratios, 0.25);
    state.counters["vs_peer_q3"] = quantile(ratios, 0.75);
    state.counters["vs_peer_min"] = ratios.front();
    state.counters["vs_peer_max"] = ratios.back();
    state.counters["rounds"] = static_cast<double>(ratios.size());

    const double frames = static_cast<double>(state.iterations()) * turnsPerRound * kTurnBlocks * blockSize;
    state.counters["cpu_per_frame"] = oursSeconds / frames;
    state.counters["peer_cpu_per_frame"] = peerSeconds / frames;
}
} // namespace bench
