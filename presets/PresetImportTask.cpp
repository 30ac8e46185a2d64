#include "presets/PresetImportTask.h"

#include "presets/PresetPaths.h"

#include <fcntl.h>
#include <set>
#include <unistd.h>

namespace orvane
{
namespace
{
constexpr int kPollIntervalMs = 40;
constexpr int kCopyChunkBytes = 32768;

// One sync for the whole unpacking (the file system holding folder), instead of one per preset: the files must be on
// disk before the installation deletes the bank they replace.
bool syncFileSystemOf(const juce::File& folder)
{
    const int descriptor = open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;

    const bool synced = syncfs(descriptor) == 0;
    close(descriptor);
    return synced;
}
} // namespace

PresetImportTask::PresetImportTask()
    : juce::Thread("Preset Import")
{
}

PresetImportTask::~PresetImportTask()
{
    stopTimer();

    if (job == Job::unpacking)
        signalThreadShouldExit();

    waitForThreadToExit(-1);

    if (job == Job::unpacking && jobResult.wasOk() && !stagingReleased)
        presetpaths::removeRecursively(staging);
}

void PresetImportTask::startUnpacking(const juce::File& archiveToRead, const juce::File& stagingFolder,
                                      std::vector<Entry> entriesToUnpack, const juce::File& folderToList)
{
    jassert(!isBusy());
    archive = archiveToRead;
    staging = stagingFolder;
    entries = std::move(entriesToUnpack);
    listFolder = folderToList;
    stagingReleased = false;
    start(Job::unpacking);
}

void PresetImportTask::startRemoving(const juce::File& folder)
{
    jassert(!isBusy());
    folderToRemove = folder;
    start(Job::removing);
}

void PresetImportTask::start(Job newJob)
{
    waitForThreadToExit(-1);
    job = newJob;
    jobResult = juce::Result::ok();
    listedPresets.clear();
    entriesDone.store(0, std::memory_order_relaxed);
    jobDone.store(false, std::memory_order_relaxed);
    startThread();
    startTimer(kPollIntervalMs);
}

void PresetImportTask::timerCallback()
{
    if (job == Job::none)
        return stopTimer();

    if (!jobDone.load(std::memory_order_acquire))
    {
        if (job == Job::unpacking && onProgress)
            onProgress(getEntriesDone(), getEntriesTotal());
        return;
    }

    waitForThreadToExit(-1); // the worker is past its last statement
    stopTimer();
    job = Job::none;

    // Copies: the handler may start the next job and set new handlers.
    const auto result = jobResult;
    if (const auto finished = onFinished)
        finished(result);
}

void PresetImportTask::run()
{
    // job changes only while this thread is not running.
    if (job == Job::removing)
    {
        jobResult = presetpaths::removeRecursively(folderToRemove)
                        ? juce::Result::ok()
                        : juce::Result::fail("Could not remove " + folderToRemove.getFullPathName());
    }
    else
    {
        jobResult = unpack();

        if (jobResult.failed())
            presetpaths::removeRecursively(staging);
    }

    jobDone.store(true, std::memory_order_release);
}

juce::Result PresetImportTask::unpack()
{
    // One open stream for the whole archive: a ZipFile made from a File opens the archive again for every entry.
    juce::FileInputStream stream(archive);
    if (!stream.openedOk())
        return juce::Result::fail("Could not import preset");

    juce::ZipFile zip(stream);
    juce::HeapBlock<char> buffer(kCopyChunkBytes);
    std::set<juce::String> folders;

    for (const auto& entry : entries)
    {
        if (threadShouldExit())
            return juce::Result::fail("Preset import stopped");

        const auto slash = entry.path.lastIndexOfChar('/');
        if (folders.insert(slash < 0 ? juce::String() : entry.path.substring(0, slash)).second &&
            presetpaths::literalDescendant(staging, entry.path).getParentDirectory().createDirectory().failed())
            return juce::Result::fail("Could not create preset folder");

        if (const auto result = unpackEntry(zip, entry, buffer); result.failed())
            return result;

        entriesDone.fetch_add(1, std::memory_order_relaxed);
    }

    if (!syncFileSystemOf(staging))
        return juce::Result::fail("Could not finish imported preset");

    if (listFolder != juce::File())
        for (const auto& item : juce::RangedDirectoryIterator(listFolder, true, "*.vtp", juce::File::findFiles,
                                                              juce::File::FollowSymlinks::no))
            listedPresets.add(item.getFile());

    return juce::Result::ok();
}

juce::Result PresetImportTask::unpackEntry(juce::ZipFile& zip, const Entry& entry, juce::HeapBlock<char>& buffer)
{
    const auto* zipEntry = zip.getEntry(entry.index);
    if (zipEntry == nullptr || zipEntry->filename != entry.archiveName || zipEntry->uncompressedSize != entry.size)
        return juce::Result::fail("Preset archive changed during the import");

    const auto target = presetpaths::literalDescendant(staging, entry.path);
    std::unique_ptr<juce::InputStream> input(zip.createStreamForEntry(entry.index));
    if (target == juce::File() || input == nullptr)
        return juce::Result::fail("Could not import preset");

    bool finished = false;
    {
        // Unbuffered: every chunk goes straight to the file, so the status tells of every failed write without the
        // sync a flush would add.
        juce::FileOutputStream output(target, 0);
        if (!output.openedOk())
            return juce::Result::fail("Could not import preset");

        // Never more than the entry claims, so a false size cannot unpack past the archive's limit.
        juce::int64 written = 0;
        while (written <= entry.size)
        {
            if (threadShouldExit())
                return juce::Result::fail("Preset import stopped");

            const auto wanted = (int)juce::jmin((juce::int64)kCopyChunkBytes, entry.size + 1 - written);
            const auto got = input->read(buffer.get(), wanted);
            if (got <= 0 || !output.write(buffer.get(), (size_t)got))
                break;
            written += got;
        }

        finished = written == entry.size && output.getStatus().wasOk();
    }

    if (!finished)
        return juce::Result::fail("Could not finish imported preset");

    target.setLastModificationTime(zipEntry->fileTime);
    return juce::Result::ok();
}
} // namespace orvane
