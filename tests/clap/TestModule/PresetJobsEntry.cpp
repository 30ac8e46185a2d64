/*
 * Starts up to three preset-library jobs on a PresetLibrary that is local to startJobs: a scan
 * held on a pipe, an import that replaces a bank, and a slow bank delete. Because the library is
 * local, it is destroyed as startJobs returns, while the jobs run on. Each job is slowed or held
 * through a hook the library exposes. The scan and the import are known to have started by pumping
 * the message loop until their hook sets a flag. The exported entry turns the first failure into
 * text.
 */
#include "tests/clap/TestModule/PresetJobsEntry.h"

#include "presets/PresetLibrary.h"
#include "processor/ModuleThreads.h"
#include "tests/support/MessagePump.h"

#include <JuceHeader.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int kStartTimeoutMs = 20000;
constexpr int kImportedPresets = 8;
constexpr int kSlowRemovalStepMs = 5;

// Blocks in a real read until the host writes a byte or closes its end.
void readOneByte(int fd)
{
    char byte = 0;
    // Retries only on EINTR. A byte, end of file when the host closes its end, or any other error
    // all end the wait.
    while (::read(fd, &byte, 1) < 0 && errno == EINTR)
    {
    }
}

juce::File writeReplacingArchive(const juce::File& root)
{
    // The archive goes beside the root, not inside it.
    const auto archive = root.getSiblingFile("Replaced.zip");
    juce::ZipFile::Builder builder;
    // Eight identical presets, all under Replaced/, so the archive holds one bank with the same
    // name as the bank it replaces.
    for (int i = 0; i < kImportedPresets; ++i)
    {
        const juce::String preset =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KAV-41_SETTINGS Volume=\"0.5\"/>\r\n";
        builder.addEntry(new juce::MemoryInputStream(preset.toRawUTF8(), preset.getNumBytesAsUTF8(), true), 0,
                         "Replaced/Imported/Preset " + juce::String(i) + ".vtp", juce::Time::getCurrentTime());
    }

    // Removes any archive left by an earlier call. An empty File on failure is what startJobs
    // checks for.
    archive.deleteFile();
    juce::FileOutputStream out(archive);
    return out.openedOk() && builder.writeToStream(out, nullptr) ? archive : juce::File();
}

juce::String startJobs(const Kav41TestPresetJobs& jobs)
{
    const juce::File root(juce::String::fromUTF8(jobs.presetRoot));
    orvane::PresetLibrary library;
    // Drops the default roots, so the jobs touch only the test root.
    library.roots.clear();
    library.roots.add({root, {}, {}, false, true});

    if (jobs.scanReadFd >= 0)
    {
        // Shared so that the hook's copy, held by the library's scan, can outlive this function.
        // The flag is set before the blocking read, so the pump below learns that the scan reached
        // a preset and now waits on the fd.
        auto held = std::make_shared<std::atomic<bool>>(false);
        library.readMetadataForScan = [held, fd = jobs.scanReadFd](const juce::File& preset)
        {
            held->store(true);
            readOneByte(fd);
            return readPresetMetadata(preset);
        };
        library.rescanPresets();
        // Runs the message loop for up to 20 s until the scan is held.
        if (!kav41test::pumpUntil([held] { return held->load(); }, kStartTimeoutMs))
            return "the scan never read a preset";
    }

    if (jobs.importReplacingBank)
    {
        const auto archive = writeReplacingArchive(root);
        if (archive == juce::File())
            return "could not write the archive";

        auto removing = std::make_shared<std::atomic<bool>>(false);
        // Stands in for the removal of a bank large enough to take importRemovalMs: like the removal's own steps, it
        // ends early when the module asks its threads to stop.
        library.getImportHooks().beforeRemoving = [removing, removalMs = jobs.importRemovalMs]
        {
            removing->store(true);
            // Sleeps in 5 ms steps and checks for a stop between them, so a stop request ends it
            // within about one step. For example, importRemovalMs of 1000 makes at most 200
            // sleeps.
            for (int ms = 0; ms < removalMs && !orvane::moduleThreads::stopRequested(); ms += kSlowRemovalStepMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(kSlowRemovalStepMs));
        };

        const auto plan = library.makeImportPlan(archive, library.getImportRootFolder());
        if (const auto started = library.importPresetArchive(archive, plan, true); started.failed())
            return "the import did not start: " + started.getErrorMessage();
        // The import's stages advance on the message thread.
        if (!kav41test::pumpUntil([removing] { return removing->load(); }, kStartTimeoutMs))
            return "the import never began removing the replaced bank";
    }

    if (jobs.deleteBank)
    {
        // Each removal step waits on holdFd when one is given, then sleeps stepMs, then does the
        // real removal.
        library.removeStep =
            [holdFd = jobs.removalHoldFd, stepMs = jobs.removalStepMs](const presetpaths::FolderItem& item)
        {
            if (holdFd >= 0)
                readOneByte(holdFd);
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
            return presetpaths::removeItem(item);
        };
        // The bank is the folder "Deleted" directly under the root.
        const orvane::PresetLibrary::PresetLocation bank{"Deleted", {}, root.getChildFile("Deleted")};
        if (const auto deleted = library.deletePresetLocation(bank, "Bank"); deleted.failed())
            return "the delete did not start: " + deleted.getErrorMessage();
    }

    // An empty string means every job asked for has started; the library goes out of scope right
    // after.
    return {};
}
} // namespace

extern "C" __attribute__((visibility("default"))) const char* kav41TestStartPresetJobs(const Kav41TestPresetJobs* jobs)
{
    // Static, so the returned pointer stays valid after return, until the next call overwrites the
    // text. A null argument gives "no jobs".
    static std::string error;
    error = jobs != nullptr ? startJobs(*jobs).toStdString() : "no jobs";
    return error.c_str();
}
