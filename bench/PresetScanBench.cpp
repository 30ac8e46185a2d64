#include "MessageLoop.h"
#include "ScratchDataHome.h"
#include "presets/PresetLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

// The preset scanner on a library of 5,000 presets in 200 folders (20 banks of 9 categories, 25 presets in every
// folder). Reports the wall time from rescanPresets to the last merge, for a full scan (no cache) and for a check of
// an unchanged library, and what the message thread spends: the rescanPresets call itself and the longest merge.
//
// The same library with large files beside it: one preset of 250 MB (over the size limit), or ten of 12 MB (under
// it). Reports the full scan's wall time and its peak resident memory above the resident memory at its start (the
// kernel's high-water mark, reset before each scan through /proc/self/clear_refs).
namespace
{
constexpr int kBanks = 20;
constexpr int kCategoriesPerBank = 9;
constexpr int kPresetsPerFolder = 25;
constexpr int kParametersPerPreset = 64;
constexpr juce::int64 kBytesPerMegabyte = 1024 * 1024;
constexpr int kFillerChunkBytes = 1024 * 1024;

// A kernel figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in megabytes.
double statusMegabytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    return 0.0;
}

// Sets the resident high-water mark back to the resident memory of now.
void resetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A preset document of about the given size: the state element with its metadata first, then a text child.
void writeLargePreset(const juce::File& file, juce::int64 bytes)
{
    juce::FileOutputStream out(file);
    out.setPosition(0);
    out.truncate();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KAV-41_SETTINGS Volume=\"0.5\">\n"
        << "  <PresetMetadata rating=\"2\" tags=\"large\" author=\"Bench\"/>\n  <Filler>";

    const std::string chunk(kFillerChunkBytes, 'x');
    for (juce::int64 written = 0; written < bytes; written += kFillerChunkBytes)
        out.write(chunk.data(), chunk.size());

    out << "</Filler>\n</KAV-41_SETTINGS>\n";
}

struct ScratchLibrary
{
    ScratchLibrary()
    {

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

    void addLargePresets(int count, juce::int64 bytes) const
    {
        const auto large = orvane::GlobalSettings().getPresetsFolder().getChildFile("Large");
        large.createDirectory();
        for (int i = 0; i < count; ++i)
            writeLargePreset(large.getChildFile("Large " + juce::String(i) + ".vtp"), bytes);
    }

    bench::ScratchDataHome home; // the library keeps its presets under XDG_DATA_HOME
};

// Times every merge on the message thread.
class TimedLibrary : public orvane::PresetLibrary
{
public:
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

// Full scans (no cache: every preset is read), each from a fresh library.
void runFullScans(benchmark::State& state)
{
    double rescanCallMs = 0.0, longestMergeMs = 0.0, peakAboveStartMb = 0.0;
    int presets = 0;

    for (auto _ : state)
    {
        resetPeakResident();
        const auto residentAtStart = statusMegabytes("VmRSS");
        {
            TimedLibrary library;
            scanToTheEnd(library, rescanCallMs);
            presets = library.presets.size();
            longestMergeMs = juce::jmax(longestMergeMs, library.longestMergeMs);
        }
        peakAboveStartMb = juce::jmax(peakAboveStartMb, statusMegabytes("VmHWM") - residentAtStart);
    }

    state.counters["presets"] = presets;
    state.counters["peakAboveStartMB"] = peakAboveStartMb;
    state.counters["rescanCallMs"] = rescanCallMs;
    state.counters["longestMergeMs"] = longestMergeMs;
}
} // namespace

static void BM_PresetScanFull(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchLibrary scratch;
    runFullScans(state);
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

// Argument 0: one 250 MB preset; argument 1: ten presets of 12 MB.
static void BM_PresetScanWithLargeFiles(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchLibrary scratch;
    if (state.range(0) == 0)
        scratch.addLargePresets(1, 250 * kBytesPerMegabyte);
    else
        scratch.addLargePresets(10, 12 * kBytesPerMegabyte);

    runFullScans(state);
}
BENCHMARK(BM_PresetScanWithLargeFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
