#include "presets/PresetLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// The preset scanner on a library of 5,000 presets in 200 folders (20 banks of 9 categories, 25 presets in every
// folder). Reports the wall time from rescanPresets to the last merge, for a full scan (no cache) and for a check of
// an unchanged library, and what the message thread spends: the rescanPresets call itself and the longest merge.
namespace juce
{
// JUCE's own message pump on Linux (what runDispatchLoopUntil runs; that call is compiled out without modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int kBanks = 20;
constexpr int kCategoriesPerBank = 9;
constexpr int kPresetsPerFolder = 25;
constexpr int kParametersPerPreset = 64;

struct ScratchLibrary
{
    ScratchLibrary()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("kav41-presetbench-", "", false))
    {
        folder.createDirectory();
        setenv("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);

        juce::XmlElement state("KAV-41_SETTINGS");
        for (int i = 0; i < kParametersPerPreset; ++i)
            state.setAttribute("Parameter" + juce::String(i), 0.5 + i * 0.001);
        auto* metadata = state.createNewChildElement("PresetMetadata");
        metadata->setAttribute("rating", 3);
        metadata->setAttribute("tags", "warm airy");
        metadata->setAttribute("author", "Bench");
        const auto text = state.toString();

        const auto presets = orvane::GlobalSettings().getPresetsFolder();
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const auto bankFolder = presets.getChildFile("Bank " + juce::String(bank));
            juce::Array<juce::File> folders{bankFolder};
            for (int category = 0; category < kCategoriesPerBank; ++category)
                folders.add(bankFolder.getChildFile("Category " + juce::String(category)));

            for (const auto& f : folders)
            {
                f.createDirectory();
                for (int p = 0; p < kPresetsPerFolder; ++p)
                    f.getChildFile("Preset " + juce::String(p) + ".vtp").replaceWithText(text);
            }
        }
    }

    ~ScratchLibrary() { folder.deleteRecursively(); }

    juce::File folder;
};

// Times every merge on the message thread.
class TimedLibrary : public orvane::PresetLibrary
{
public:
    ~TimedLibrary() override { stopScanner(); }

    void handleAsyncUpdate() override
    {
        const auto start = juce::Time::getHighResolutionTicks();
        PresetLibrary::handleAsyncUpdate();
        longestMergeMs = juce::jmax(longestMergeMs, msSince(start));
    }

    static double msSince(juce::int64 start)
    {
        return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start) * 1000.0;
    }

    double longestMergeMs = 0.0;
};

void scanToTheEnd(TimedLibrary& library, double& rescanCallMs)
{
    const auto start = juce::Time::getHighResolutionTicks();
    library.rescanPresets();
    rescanCallMs = juce::jmax(rescanCallMs, TimedLibrary::msSince(start));

    while (!library.isScanReady)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace

static void BM_PresetScanFull(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchLibrary scratch;
    double rescanCallMs = 0.0, longestMergeMs = 0.0;
    int presets = 0;

    for (auto _ : state)
    {
        TimedLibrary library; // no cache: every preset is read
        scanToTheEnd(library, rescanCallMs);
        presets = library.presets.size();
        longestMergeMs = juce::jmax(longestMergeMs, library.longestMergeMs);
    }

    state.counters["presets"] = presets;
    state.counters["rescanCallMs"] = rescanCallMs;
    state.counters["longestMergeMs"] = longestMergeMs;
}
BENCHMARK(BM_PresetScanFull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

static void BM_PresetScanUnchanged(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchLibrary scratch;
    TimedLibrary library;
    double rescanCallMs = 0.0;
    scanToTheEnd(library, rescanCallMs);
    rescanCallMs = 0.0;
    library.longestMergeMs = 0.0;

    for (auto _ : state)
        scanToTheEnd(library, rescanCallMs);

    state.counters["presets"] = library.presets.size();
    state.counters["rescanCallMs"] = rescanCallMs;
    state.counters["longestMergeMs"] = library.longestMergeMs;
}
BENCHMARK(BM_PresetScanUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
