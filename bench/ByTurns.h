#pragma once

#include "InstrumentCpuClock.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace bench
{
// One side of a comparison by turns: one block of the instrument, and the clock of its own threads (kept with
// InstrumentCpuClock::keepThreadsAliveNow() once it is built, so that the other side's threads are not counted).
struct Contender
{
    std::function<void()> runBlock;
    const InstrumentCpuClock& clock;
};

// Times two instruments by turns in the calling thread, so that both meet the same load on a shared machine. Each
// benchmark iteration is one round of roundBlocks blocks of each side, run as short turns that alternate between the
// sides (each side taking the first turn of every other pair). Give a round at least the longest period of either
// side's periodic work, so that every round carries its share. A side's share of a round is the calling thread's CPU
// time in its turns plus its own threads' CPU time over the whole round (a worker may finish a job during the other's
// turn). Counters: vs_peer, the median over rounds of ours / peer, with its spread (vs_peer_q1, vs_peer_q3,
// vs_peer_min, vs_peer_max) and the number of rounds; cpu_per_frame and peer_cpu_per_frame, each side's CPU per stereo
// output frame over all rounds.
void timeByTurns(benchmark::State& state, int blockSize, int roundBlocks, const Contender& ours, const Contender& peer);
} // namespace bench
