#include "MessageLoop.h"
#include "ScratchDataHome.h"
#include "presets/PresetLibrary.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

// Importing an archive of 10,000 presets (the most the library accepts) through the library's import flow with the
// message loop running: as a new bank, and replacing a bank of 10,000 presets. Reports the wall time from the request
// to the status "Imported ..." (importMs) and until the new bank is listed (totalMs), and the longest message-thread
// stall: the longest single message handled (the import request included) while the import ran (importStallMs) and
// while the rescan after it ran (rescanStallMs).
namespace
{
constexpr int kCategories = 20;
constexpr int kPresetsPerCategory = 500;
constexpr int kParametersPerPreset = 64;
constexpr int kArchiveCompressionLevel = 9;
const char* const kBankName = "Imported Bench";

double msSince(juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start) * 1000.0;
}

struct ScratchImport
{
    ScratchImport()
    {
        orvane::GlobalSettings().getPresetsFolder().createDirectory();

        juce::XmlElement state("KAV-41_SETTINGS");
        for (int i = 0; i < kParametersPerPreset; ++i)
            state.setAttribute("Parameter" + juce::String(i), 0.5 + i * 0.001);
        const auto text = state.toString();

        juce::ZipFile::Builder builder;
        for (int category = 0; category < kCategories; ++category)
            for (int p = 0; p < kPresetsPerCategory; ++p)
                builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true),
                                 kArchiveCompressionLevel,
                                 juce::String(kBankName) + "/Category " + juce::String(category) + "/Preset " +
                                     juce::String(p) + ".vtp",
                                 juce::Time::getCurrentTime());

        juce::FileOutputStream out(archive());
        builder.writeToStream(out, nullptr);
    }

    juce::File archive() const { return home.folder.getChildFile("bench.zip"); }
    juce::File bankFolder() const { return orvane::GlobalSettings().getPresetsFolder().getChildFile(kBankName); }

    bench::ScratchDataHome home; // the library keeps its presets under XDG_DATA_HOME
};

struct ImportFigures
{
    double importMs = 0.0, totalMs = 0.0, importStallMs = 0.0, rescanStallMs = 0.0;
    int listed = 0;
};

// Posts the import as a message and runs the message loop until the new bank is listed, timing every message.
ImportFigures importWithLoopRunning(orvane::PresetLibrary& library, const juce::File& archive)
{
    ImportFigures figures;
    library.setStatusText({});
    const auto start = juce::Time::getHighResolutionTicks();
    juce::MessageManager::callAsync([&library, archive] { library.importChosenArchive(archive); });

    bool imported = false;
    for (;;)
    {
        const auto messageStart = juce::Time::getHighResolutionTicks();
        const bool handled = juce::dispatchNextMessageOnSystemQueue(true);
        const auto messageMs = msSince(messageStart);

        auto& stall = imported ? figures.rescanStallMs : figures.importStallMs;
        stall = juce::jmax(stall, messageMs);

        if (!imported && library.statusText.startsWith("Imported"))
        {
            imported = true;
            figures.importMs = msSince(start);
        }

        if (imported && library.isScanReady)
            break;

        if (!handled)
            juce::Thread::sleep(1);
    }

    figures.totalMs = msSince(start);
    for (const auto& row : library.bankList)
        if (row.name == kBankName)
            figures.listed = row.count;

    return figures;
}

void scanToTheEnd(orvane::PresetLibrary& library)
{
    library.rescanPresets();
    while (!library.isScanReady)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

void report(benchmark::State& state, const ImportFigures& worst)
{
    state.counters["presets"] = worst.listed;
    state.counters["importMs"] = worst.importMs;
    state.counters["totalMs"] = worst.totalMs;
    state.counters["importStallMs"] = worst.importStallMs;
    state.counters["rescanStallMs"] = worst.rescanStallMs;
}

void keepWorst(ImportFigures& worst, const ImportFigures& figures)
{
    worst.importMs = juce::jmax(worst.importMs, figures.importMs);
    worst.totalMs = juce::jmax(worst.totalMs, figures.totalMs);
    worst.importStallMs = juce::jmax(worst.importStallMs, figures.importStallMs);
    worst.rescanStallMs = juce::jmax(worst.rescanStallMs, figures.rescanStallMs);
    worst.listed = figures.listed;
}
//======================================================================================================================
// Deleting a bank of 9,994 presets through the library's delete flow, confirmed, with the message loop running.
// Reports the wall time from the request until the bank has left its place and the bank list (deleteMs), and until
// nothing of it is left on disk and the rescan has ended (totalMs), and the longest message-thread stall: the longest
// single message handled, the delete request included (stallMs).

constexpr int kDeletedPresets = 9994;
const char* const kDeletedBankName = "Delete Bench";

juce::File presetsFolder()
{
    return orvane::GlobalSettings().getPresetsFolder();
}

void writeBank()
{
    juce::XmlElement state("KAV-41_SETTINGS");
    for (int i = 0; i < kParametersPerPreset; ++i)
        state.setAttribute("Parameter" + juce::String(i), 0.5 + i * 0.001);
    const auto text = state.toString();

    const auto bank = presetsFolder().getChildFile(kDeletedBankName);
    for (int category = 0; category < kCategories; ++category)
        bank.getChildFile("Category " + juce::String(category)).createDirectory();
    for (int i = 0; i < kDeletedPresets; ++i)
        bank.getChildFile("Category " + juce::String(i % kCategories) + "/Preset " + juce::String(i) + ".vtp")
            .replaceWithText(text);
}

// Nothing of the bank is left: neither its folder nor a temporary holding it.
bool bankIsGone()
{
    if (presetsFolder().getChildFile(kDeletedBankName).exists())
        return false;

    for (const auto& item :
         juce::RangedDirectoryIterator(presetsFolder(), false, ".orvane-*", juce::File::findFilesAndDirectories))
        if (item.getFile().getFileName().contains(kDeletedBankName))
            return false;

    return true;
}

bool isListed(const orvane::PresetLibrary& library)
{
    for (const auto& row : library.bankList)
        if (row.name == kDeletedBankName)
            return true;
    return false;
}

struct DeleteFigures
{
    double deleteMs = 0.0, totalMs = 0.0, stallMs = 0.0;
};

DeleteFigures deleteWithLoopRunning(orvane::PresetLibrary& library)
{
    DeleteFigures figures;
    const auto start = juce::Time::getHighResolutionTicks();
    juce::MessageManager::callAsync(
        [&library]
        {
            library.confirmDeletePresetLocation(library.resolvePresetLocation(kDeletedBankName, {}), "Bank",
                                                kDeletedBankName, true);
        });

    bool requested = false, committed = false;
    for (;;)
    {
        const auto messageStart = juce::Time::getHighResolutionTicks();
        const bool handled = juce::dispatchNextMessageOnSystemQueue(true);
        figures.stallMs = juce::jmax(figures.stallMs, msSince(messageStart));
        requested = requested || handled;

        if (requested && !committed && !presetsFolder().getChildFile(kDeletedBankName).exists() && !isListed(library))
        {
            committed = true;
            figures.deleteMs = msSince(start);
        }

        if (committed && library.isScanReady && bankIsGone())
            break;

        if (!handled)
            juce::Thread::sleep(1);
    }

    figures.totalMs = msSince(start);
    return figures;
}

} // namespace

static void BM_PresetImportNewBank(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchImport scratch;
    ImportFigures worst;

    for (auto _ : state)
    {
        state.PauseTiming();
        scratch.bankFolder().deleteRecursively();
        orvane::PresetLibrary library;
        scanToTheEnd(library);
        state.ResumeTiming();

        keepWorst(worst, importWithLoopRunning(library, scratch.archive()));
    }

    report(state, worst);
}
BENCHMARK(BM_PresetImportNewBank)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PresetImportReplacingABank(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ScratchImport scratch;
    ImportFigures worst;

    for (auto _ : state)
    {
        state.PauseTiming();
        orvane::PresetLibrary library;
        library.confirmHandler = [](const juce::String&, const juce::String&, std::function<void(bool)> answer)
        { answer(true); };
        scanToTheEnd(library);
        if (!scratch.bankFolder().isDirectory())
            importWithLoopRunning(library, scratch.archive());
        state.ResumeTiming();

        keepWorst(worst, importWithLoopRunning(library, scratch.archive()));
    }

    report(state, worst);
}
BENCHMARK(BM_PresetImportReplacingABank)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_PresetDeleteLargeBank(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    bench::ScratchDataHome home; // the library keeps its presets under XDG_DATA_HOME
    DeleteFigures worst;

    for (auto _ : state)
    {
        state.PauseTiming();
        writeBank();
        orvane::PresetLibrary library;
        library.confirmHandler = [](const juce::String&, const juce::String&, std::function<void(bool)> answer)
        { answer(true); };
        scanToTheEnd(library);
        state.ResumeTiming();

        const auto figures = deleteWithLoopRunning(library);
        worst.deleteMs = juce::jmax(worst.deleteMs, figures.deleteMs);
        worst.totalMs = juce::jmax(worst.totalMs, figures.totalMs);
        worst.stallMs = juce::jmax(worst.stallMs, figures.stallMs);
    }

    state.counters["presets"] = kDeletedPresets;
    state.counters["deleteMs"] = worst.deleteMs;
    state.counters["totalMs"] = worst.totalMs;
    state.counters["stallMs"] = worst.stallMs;
}
BENCHMARK(BM_PresetDeleteLargeBank)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
