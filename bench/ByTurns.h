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

// Times two instruments by turns in the calling thread, so that both meet the same load on a shared machine: each
// benchmark iteration is one round, a turn of a fixed number of blocks of each, the first turn taken by each side in
// alternate rounds. A side's share of a round is the calling thread's CPU time in its turn plus its own threads' CPU
// time over the whole round (a worker may finish a job during the other's turn). Counters: vs_peer, the median over
// rounds of ours / peer, with its spread (vs_peer_q1, vs_peer_q3, vs_peer_min, vs_peer_max) and the number of rounds;
// cpu_per_frame and peer_cpu_per_frame, each side's CPU per stereo output frame over all rounds.
void timeByTurns(benchmark::State& state, int blockSize, const Contender& ours, const Contender& peer);
} // namespace bench
