#pragma once

#include "InstrumentCpuClock.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace bench
{
// One side of a comparison by turns: one block of the instrument, and the clock of its own threads (kept with
// InstrumentCpuClock::keepThreadsAliveNow() once it is built, so that the other side's threads are not counted).
struct Contender
{
    std::function<void()> runBlock;
    InstrumentCpuClock& clock;
};

struct ByTurnsSchedule
{
    int blockSize = 64;
    // Frames of each side in a round: at least the longest period of either side's periodic work, so that every round
    // carries its share.
    int roundFrames = 8192;
    // Above zero, each block waits for its deadline at this rate, as a host's audio thread does, and the calling
    // thread is charged for its blocks alone (not for sleeping and waking between them); zero runs blocks back to back.
    double pacedSampleRate = 0.0;
};

// What the rounds cost one side.
struct SideCost
{
    double audioSeconds = 0.0;                             // the calling thread in the side's blocks
    double totalSeconds = 0.0;                             // and the side's own threads
    std::vector<double> blockWallSeconds, blockCpuSeconds; // each block on the calling thread, paced runs only
};

struct ByTurnsCost
{
    SideCost ours, peer;
};

// Times two instruments by turns in the calling thread, so that both meet the same load on a shared machine. Each
// benchmark iteration is one round of roundFrames of each side, run as short turns that alternate between the sides,
// each side taking the first turn of every other pair. A side's share of a round is the calling thread's CPU time in
// its turns plus its own threads' CPU time over the whole round (a worker may finish a job during the other's turn).
// The process's threads are listed again after every turn, outside the timed turns: a thread that has appeared is
// counted as the side's whose turn it was.
//
// Counters, all threads (vs_peer*) and the calling thread alone (audio_vs_peer*), ours / peer:
//   vs_peer, audio_vs_peer                the ratio of the totals over all rounds
//   *_median, *_q1, *_q3                  median and quartiles of the per-round ratios (vs_peer_min, vs_peer_max)
//   cpu_per_frame, peer_cpu_per_frame     each side's CPU per frame over all rounds (audio_*: the calling thread's)
//   unattributed_share                    CPU the rounds cost threads neither side was charged for (the host's, and a
//                                         side's thread between its last reading and its end), as a share of both
//                                         sides' total
//   threads, peer_threads                 each side's threads alive at the end; rounds
ByTurnsCost timeByTurns(benchmark::State& state, const ByTurnsSchedule& schedule, Contender& ours, Contender& peer);

// Labels the row with what is compared and the ratios timeByTurns gave it, the headline first: "<comparison>: all
// threads <ratio of totals> (median <median>, <q1>-<q3>), audio thread <the same>".
void labelByTurns(benchmark::State& state, const std::string& comparison);

// The q-quantile of values, interpolated linearly between the closest ranks; zero when there are none.
double quantile(std::vector<double> values, double q);
} // namespace bench
