#include "ScratchDataHome.h"
#include "processor/KV41Processor.h"
#include "support/ProcessMemory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

// What a host feels when it scans the plug-in or loads a session: the time from constructing the first instance of
// the process to its first rendered block, and resident memory with 1 and 8 instances alive (no editor), after all
// are released, and over a create/destroy loop. Resident memory is the whole process's (/proc/self/statm); the heap
// figure is what the allocator has handed out and not yet taken back (mallinfo2), which tells a leak from memory the
// allocator merely keeps. Run it as its own process: only the first instance of a fresh process shows start-up cost.
//
// Memory right after the first block may leave out pages nothing has written yet, so the session is then played for
// 10 s of audio with everything on (both ensembles, the four effects, eight keys held) and measured again.
//
//   kav41_startup_bench [loops]   (default 20 create/destroy iterations)
namespace
{
using kav41test::heapInUseMegabytes;
using kav41test::residentMegabytes;

constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kSessionInstances = 8;
constexpr int kDefaultLoops = 20;
constexpr double kPlayedSeconds = 10.0;
constexpr int kHeldKeys = 8;
constexpr int kLowestKey = 36;

double millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// CPU time of every thread of the process: on a busy machine a steadier figure than the wall clock.
double processCpuMilliseconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1.0e6;
}

// Constructs, prepares and renders one block, as a host does before the instance is heard.
std::unique_ptr<KV41Processor> startInstance()
{
    auto processor = std::make_unique<KV41Processor>();
    processor->setPlayConfigDetails(0, 2, kSampleRate, kBlockSize);
    processor->prepareToPlay(kSampleRate, kBlockSize);

    juce::AudioBuffer<float> buffer(2, kBlockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    processor->processBlock(buffer, midi);
    return processor;
}

// Both ensembles and every effect on, keys held, then kPlayedSeconds of audio.
void playEverythingOn(KV41Processor& processor)
{
    for (auto* parameter :
         {processor.strings4, processor.organII, processor.organEnsemble, processor.stringsEnsemble,
          processor.driveEnable, processor.echoEnable, processor.phaserEnable, processor.springEnable})
        parameter->setValueNotifyingHost(1.0f);

    juce::AudioBuffer<float> buffer(2, kBlockSize);
    juce::MidiBuffer midi;
    for (int key = 0; key < kHeldKeys; ++key)
        midi.addEvent(juce::MidiMessage::noteOn(1, kLowestKey + key, 0.8f), 0);

    for (int done = 0; done < static_cast<int>(kPlayedSeconds * kSampleRate); done += kBlockSize)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
        midi.clear();
    }
}

void printMemory(const char* label)
{
    std::printf("%-44s resident %7.1f MB   heap in use %7.1f MB\n", label, residentMegabytes(), heapInUseMegabytes());
}
} // namespace

int main(int argc, char** argv)
{
    const int loops = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultLoops;

    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home;

    std::printf("KAV-41 start-up and memory (%.0f Hz, %d-sample blocks, no editor)\n", kSampleRate, kBlockSize);
    printMemory("before any instance");
    const double residentBefore = residentMegabytes();

    std::vector<std::unique_ptr<KV41Processor>> session;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuMilliseconds();
    session.push_back(startInstance());
    const double firstMilliseconds = millisecondsSince(start);
    const double firstCpuMilliseconds = processCpuMilliseconds() - cpuStart;
    const double residentOne = residentMegabytes();

    std::printf("first instance: construct + prepare + first block %.1f ms wall, %.1f ms CPU\n", firstMilliseconds,
                firstCpuMilliseconds);
    printMemory("after 1 instance");

    // The first instance plays before the others exist, so that both further-instance figures are differences over
    // the same first instance.
    playEverythingOn(*session.front());
    const double residentOnePlayed = residentMegabytes();
    printMemory("after 1 instance played 10 s everything on");

    const auto furtherStart = std::chrono::steady_clock::now();
    while (static_cast<int>(session.size()) < kSessionInstances)
        session.push_back(startInstance());
    const double furtherMilliseconds = millisecondsSince(furtherStart) / (kSessionInstances - 1);
    const double further = (residentMegabytes() - residentOnePlayed) / (kSessionInstances - 1);

    printMemory("after 8 instances");
    std::printf("each further instance: %.1f ms, %.1f MB resident\n", furtherMilliseconds, further);

    for (size_t i = 1; i < session.size(); ++i)
        playEverythingOn(*session[i]);
    printMemory("after all 8 played 10 s everything on");
    const double furtherPlayed = (residentMegabytes() - residentOnePlayed) / (kSessionInstances - 1);

    session.clear();
    printMemory("after releasing all 8");

    double residentAfterFirstLoop = 0.0, heapAfterFirstLoop = 0.0;
    for (int loop = 1; loop <= loops; ++loop)
    {
        startInstance().reset();

        if (loop == 1)
        {
            residentAfterFirstLoop = residentMegabytes();
            heapAfterFirstLoop = heapInUseMegabytes();
        }
    }
    char label[64];
    std::snprintf(label, sizeof label, "after %d create/destroy loops", loops);
    printMemory(label);

    std::printf("\nfirst instance %.1f ms wall, %.1f ms CPU (target < 100), %.1f MB resident (target < 40), %.1f MB "
                "above the empty process\n",
                firstMilliseconds, firstCpuMilliseconds, residentOne, residentOne - residentBefore);
    std::printf("first instance after 10 s everything on %.1f MB resident\n", residentOnePlayed);
    std::printf("further instance %.1f MB after the first block, %.1f MB after 10 s everything on (target < 8)\n",
                further, furtherPlayed);
    std::printf("loop growth from iteration 1 to %d: resident %+.1f MB, heap %+.2f MB (target: flat)\n", loops,
                residentMegabytes() - residentAfterFirstLoop, heapInUseMegabytes() - heapAfterFirstLoop);
    return 0;
}
