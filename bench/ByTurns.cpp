/*
 * Times two contenders on the calling thread, in short turns that alternate between them, and
 * charges each side the calling thread's CPU in its turns plus its own threads' CPU over each
 * round. timeByTurns sizes turns and rounds from the schedule and drives takeTurn for each side.
 * After every turn, adoptThreadsBorn lists any new threads, and the clocks are read only between
 * rounds. In paced runs one Pacer carries a single deadline schedule through both sides' turns.
 * Per-round ratios pass through quantile and reportRatios into counters, which labelByTurns
 * formats afterwards.
 */
#include "ByTurns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>

namespace bench
{
namespace
{
// About 21 ms of audio at 48 kHz: long enough for the CPU clocks, short enough that a burst of load from elsewhere
// falls on both sides rather than on one.
constexpr int kTurnFrames = 1024;

// Monotonic, so the schedule is unaffected by changes to the system clock.
double wallSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void sleepUntil(double deadlineSeconds)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(deadlineSeconds);
    // Splits seconds into whole and nanosecond parts, e.g. 12.25 gives tv_sec 12 and tv_nsec
    // 250000000.
    t.tv_nsec = static_cast<long>((deadlineSeconds - static_cast<double>(t.tv_sec)) * 1e9);
    // A sleep cut short by a signal is retried; with TIMER_ABSTIME the retry aims at the same
    // instant, so no time is added.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0)
    {
    }
}

// The audio thread's schedule in a paced run: one block period after another, whichever side's block it is.
struct Pacer
{
    double periodSeconds = 0.0;
    // The deadline of the last block scheduled; each paced block adds one period to it before
    // sleeping.
    double deadlineSeconds = 0.0;

    bool paced() const { return periodSeconds > 0.0; }
    // Called at each round's start, so the time spent reading clocks between rounds is not owed as
    // backlog.
    void restart() { deadlineSeconds = wallSeconds(); }
};

// One turn of a side; returns the calling thread's CPU time charged to it.
double takeTurn(const Contender& side, int blocks, Pacer& pacer, SideCost& cost)
{
    // Unpaced: one CPU reading around the whole turn, and no per-block records.
    if (!pacer.paced())
    {
        const double start = callingThreadCpuSeconds();
        for (int block = 0; block < blocks; ++block)
            side.runBlock();
        return callingThreadCpuSeconds() - start;
    }

    double charged = 0.0;
    for (int block = 0; block < blocks; ++block)
    {
        // Deadlines step by one period whichever side runs, e.g. 64 frames at 48000 Hz gives about
        // 1.33 ms.
        pacer.deadlineSeconds += pacer.periodSeconds;
        sleepUntil(pacer.deadlineSeconds);
        const double wallStart = wallSeconds();
        const double cpuStart = callingThreadCpuSeconds();
        side.runBlock();
        const double cpu = callingThreadCpuSeconds() - cpuStart;
        const double wallEnd = wallSeconds();
        cost.blockCpuSeconds.push_back(cpu);
        // Wall time includes preemption on a loaded machine; the CPU time beside it does not.
        cost.blockWallSeconds.push_back(wallEnd - wallStart);
        charged += cpu;
        // A host that falls more than a period behind starts its schedule again rather than bursting.
        if (wallEnd > pacer.deadlineSeconds + pacer.periodSeconds)
            pacer.deadlineSeconds = wallEnd;
    }
    return charged;
}

// Threads that appeared since the last listing go to the side whose turn it was.
void adoptThreadsBorn(std::vector<pid_t>& knownThreads, InstrumentCpuClock& clock)
{
    // std::set_difference needs both listings in the same ascending order; knownThreads is always
    // an earlier processThreads() result.
    auto threads = processThreads();
    std::vector<pid_t> born;
    std::set_difference(threads.begin(), threads.end(), knownThreads.begin(), knownThreads.end(),
                        std::back_inserter(born));
    if (!born.empty())
        clock.adoptThreads(born);
    // Replaced rather than merged, so threads that ended drop out of the listing.
    knownThreads = std::move(threads);
}

void reportRatios(benchmark::State& state, const std::string& name, double oursSeconds, double peerSeconds,
                  const std::vector<double>& ratios)
{
    // The ratio of totals, or zero when the peer cost nothing.
    state.counters[name] = peerSeconds > 0.0 ? oursSeconds / peerSeconds : 0.0;
    state.counters[name + "_median"] = quantile(ratios, 0.5);
    state.counters[name + "_q1"] = quantile(ratios, 0.25);
    state.counters[name + "_q3"] = quantile(ratios, 0.75);
}
} // namespace

void labelByTurns(benchmark::State& state, const std::string& comparison)
{
    // Formats e.g. "0.74 (median 0.75, 0.71-0.79)"; snprintf truncates anything past 79
    // characters.
    const auto ratios = [&](const std::string& name)
    {
        char text[80];
        std::snprintf(text, sizeof(text), "%.2f (median %.2f, %.2f-%.2f)", state.counters[name].value,
                      state.counters[name + "_median"].value, state.counters[name + "_q1"].value,
                      state.counters[name + "_q3"].value);
        return std::string(text);
    };
    // No vs_peer counter means timeByTurns reported nothing (no round had peer CPU), so the label
    // names only the comparison.
    if (state.counters.count("vs_peer") == 0)
        state.SetLabel(comparison);
    else
        state.SetLabel(comparison + ": all threads " + ratios("vs_peer") + ", audio thread " + ratios("audio_vs_peer"));
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // Example: values {1,2,3,4} with q 0.25 give position 0.75, below 0, above 1, result 1.75. A
    // single value gives position 0 and above clamped to 0.
    const double position = std::clamp(q, 0.0, 1.0) * static_cast<double>(values.size() - 1);
    const auto below = static_cast<size_t>(std::floor(position));
    const auto above = std::min(below + 1, values.size() - 1);
    return values[below] + (position - static_cast<double>(below)) * (values[above] - values[below]);
}

ByTurnsCost timeByTurns(benchmark::State& state, const ByTurnsSchedule& schedule, Contender& ours, Contender& peer)
{
    // Example: block 64 gives 16 blocks a turn; block 2048 gives 0, raised to 1.
    const int turnBlocks = std::max(1, kTurnFrames / schedule.blockSize);
    // Example: 8192 / (16 × 64) = 8 turns a round; at block 2048, 8192 / 2048 = 4.
    const int turnsPerRound = std::max(1, schedule.roundFrames / (turnBlocks * schedule.blockSize));
    Pacer pacer;
    if (schedule.pacedSampleRate > 0.0)
        pacer.periodSeconds = schedule.blockSize / schedule.pacedSampleRate;

    ByTurnsCost cost;
    const auto rounds = static_cast<size_t>(state.max_iterations);
    std::vector<double> totalRatios, audioRatios;
    totalRatios.reserve(rounds);
    audioRatios.reserve(rounds);
    if (pacer.paced())
        for (auto* side : {&cost.ours, &cost.peer})
        {
            // Reserved ahead, so push_back inside timed blocks does not allocate.
            side->blockWallSeconds.reserve(rounds * static_cast<size_t>(turnsPerRound * turnBlocks));
            side->blockCpuSeconds.reserve(rounds * static_cast<size_t>(turnsPerRound * turnBlocks));
        }

    // The clocks are read between rounds, outside either side's calling-thread time.
    std::vector<pid_t> knownThreads = processThreads();
    // Baselines taken before the first round; each round subtracts the previous readings.
    double oursThreads = ours.clock.read().ownThreadsSeconds();
    double peerThreads = peer.clock.read().ownThreadsSeconds();
    double processSeconds = processCpuSeconds();
    double callingSeconds = callingThreadCpuSeconds();
    double unattributedSeconds = 0.0;
    long pair = 0;

    for (auto _ : state)
    {
        double oursAudio = 0.0, peerAudio = 0.0;
        pacer.restart();
        for (int turn = 0; turn < turnsPerRound; ++turn)
        {
            // pair runs on across rounds, so the side going first keeps alternating even when a
            // round has an odd number of turns.
            const bool oursFirst = pair++ % 2 == 0;
            Contender& first = oursFirst ? ours : peer;
            Contender& second = oursFirst ? peer : ours;
            double& firstAudio = oursFirst ? oursAudio : peerAudio;
            double& secondAudio = oursFirst ? peerAudio : oursAudio;

            firstAudio += takeTurn(first, turnBlocks, pacer, oursFirst ? cost.ours : cost.peer);
            // Listed after takeTurn returns, so the listing's cost is outside both sides' timed
            // turns.
            adoptThreadsBorn(knownThreads, first.clock);
            secondAudio += takeTurn(second, turnBlocks, pacer, oursFirst ? cost.peer : cost.ours);
            adoptThreadsBorn(knownThreads, second.clock);
        }

        const double oursThreadsNow = ours.clock.read().ownThreadsSeconds();
        const double peerThreadsNow = peer.clock.read().ownThreadsSeconds();
        const double processSecondsNow = processCpuSeconds();
        const double callingSecondsNow = callingThreadCpuSeconds();
        // The side's calling-thread time plus everything its own threads used during the round,
        // including during the other side's turns.
        const double oursRound = oursAudio + oursThreadsNow - oursThreads;
        const double peerRound = peerAudio + peerThreadsNow - peerThreads;
        // Process CPU not charged to the calling thread or to either side's threads, summed over
        // rounds.
        unattributedSeconds += (processSecondsNow - processSeconds) - (callingSecondsNow - callingSeconds) -
                               (oursThreadsNow - oursThreads) - (peerThreadsNow - peerThreads);
        oursThreads = oursThreadsNow;
        peerThreads = peerThreadsNow;
        processSeconds = processSecondsNow;
        callingSeconds = callingSecondsNow;

        cost.ours.audioSeconds += oursAudio;
        cost.peer.audioSeconds += peerAudio;
        cost.ours.totalSeconds += oursRound;
        cost.peer.totalSeconds += peerRound;
        // A round where the peer cost nothing leaves no ratio, so rounds can count fewer than
        // iterations.
        if (peerRound > 0.0)
            totalRatios.push_back(oursRound / peerRound);
        if (peerAudio > 0.0)
            audioRatios.push_back(oursAudio / peerAudio);
    }

    // No usable round: the cost is returned without counters.
    if (totalRatios.empty())
        return cost;

    reportRatios(state, "vs_peer", cost.ours.totalSeconds, cost.peer.totalSeconds, totalRatios);
    reportRatios(state, "audio_vs_peer", cost.ours.audioSeconds, cost.peer.audioSeconds, audioRatios);
    state.counters["vs_peer_min"] = *std::min_element(totalRatios.begin(), totalRatios.end());
    state.counters["vs_peer_max"] = *std::max_element(totalRatios.begin(), totalRatios.end());
    state.counters["rounds"] = static_cast<double>(totalRatios.size());

    // Frames of one side: iterations × turns × blocks × block size, e.g. 8 × 16 × 64 = 8192 a
    // round.
    const double frames = static_cast<double>(state.iterations()) * turnsPerRound * turnBlocks * schedule.blockSize;
    state.counters["cpu_per_frame"] = cost.ours.totalSeconds / frames;
    state.counters["peer_cpu_per_frame"] = cost.peer.totalSeconds / frames;
    state.counters["audio_cpu_per_frame"] = cost.ours.audioSeconds / frames;
    state.counters["peer_audio_cpu_per_frame"] = cost.peer.audioSeconds / frames;
    // A share of both sides' totals together, not of either side alone.
    state.counters["unattributed_share"] = unattributedSeconds / (cost.ours.totalSeconds + cost.peer.totalSeconds);
    state.counters["threads"] = ours.clock.threadCount();
    state.counters["peer_threads"] = peer.clock.threadCount();
    return cost;
}
} // namespace bench
