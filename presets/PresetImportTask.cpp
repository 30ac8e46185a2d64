#include "presets/PresetImportTask.h"

#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace orvane
{
namespace
{
const char* const kImportThreadName = "Preset Import";
constexpr int kPollIntervalMs = 40;
constexpr int kCopyChunkBytes = 32768;
constexpr mode_t kPresetFileMode = 0644;
// A folder whose modification time lies this far before a snapshot cannot have changed in the same clock tick as the
// snapshot read it, so an equal time later means an unchanged list of entries.
constexpr juce::int64 kSettledNs = 1000000000;
constexpr juce::int64 kNsPerSecond = 1000000000;
constexpr juce::int64 kNsPerMs = 1000000;

enum JobState
{
    running,
    finished,
    abandoned // the task is gone: nobody reads the result or installs what was unpacked
};

juce::int64 nowNs()
{
    // The clock the file system stamps modification times with.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return (juce::int64)now.tv_sec * kNsPerSecond + now.tv_nsec;
}

bool statItem(const juce::String& path, BankSnapshot::Item& item)
{
    struct stat info;
    if (lstat(path.toRawUTF8(), &info) != 0)
        return false;

    item.inode = (juce::uint64)info.st_ino;
    item.modifiedNs = (juce::int64)info.st_mtim.tv_sec * kNsPerSecond + info.st_mtim.tv_nsec;
    item.size = (juce::int64)info.st_size;
    item.isFolder = S_ISDIR(info.st_mode);
    return true;
}

// The names in a folder, sorted; false when it cannot be read.
bool readNames(const juce::String& path, juce::StringArray& names)
{
    auto* folder = opendir(path.toRawUTF8());
    if (folder == nullptr)
        return false;

    while (const auto* child = readdir(folder))
    {
        const juce::String name(juce::CharPointer_UTF8(child->d_name));
        if (name != "." && name != "..")
            names.add(name);
    }

    closedir(folder);
    names.sort(false);
    return true;
}

juce::String childPath(const juce::String& relative, const juce::String& name)
{
    return relative.isEmpty() ? name : relative + "/" + name;
}

bool waitForData(const juce::String& path)
{
    const int descriptor = open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;

    const bool written =
        sync_file_range(descriptor, 0, 0,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    close(descriptor);
    return written;
}

bool syncItem(const juce::String& path, bool isFolder)
{
    const int descriptor = open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (isFolder ? O_DIRECTORY : 0));
    if (descriptor < 0)
        return false;

    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced;
}

bool writeAll(int descriptor, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto done = write(descriptor, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        size -= (size_t)done;
    }
    return true;
}
} // namespace

//======================================================================================================================
// BankSnapshot.

namespace
{
bool walkInto(BankSnapshot& snapshot, const juce::String& path, const juce::String& relative)
{
    BankSnapshot::Item self;
    juce::StringArray names;
    if (!statItem(path, self) || !self.isFolder || !readNames(path, names))
        return false;

    snapshot.items[relative] = self;
    auto& folders = snapshot.subFolders[relative];
    bool whole = true;

    for (const auto& name : names)
    {
        const auto childRelative = childPath(relative, name);
        BankSnapshot::Item item;
        if (!statItem(path + "/" + name, item))
            continue; // gone meanwhile

        if (item.isFolder)
        {
            folders.add(name);
            whole = walkInto(snapshot, path + "/" + name, childRelative) && whole;
        }
        else
        {
            snapshot.items[childRelative] = item;
        }
    }

    return whole;
}

void findChangesIn(const BankSnapshot& snapshot, const juce::String& path, const juce::String& relative,
                   std::vector<BankSnapshot::Change>& changes)
{
    BankSnapshot::Item now;
    if (!statItem(path, now) || !now.isFolder)
        return;

    const auto found = snapshot.items.find(relative);
    if (found == snapshot.items.end() || !found->second.isFolder)
    {
        changes.push_back({relative, true});
        return;
    }

    if (found->second == now && found->second.modifiedNs + kSettledNs <= snapshot.takenNs)
    {
        if (const auto sub = snapshot.subFolders.find(relative); sub != snapshot.subFolders.end())
            for (const auto& name : sub->second)
                findChangesIn(snapshot, path + "/" + name, childPath(relative, name), changes);
        return;
    }

    juce::StringArray names;
    readNames(path, names);

    for (const auto& name : names)
    {
        const auto childRelative = childPath(relative, name);
        BankSnapshot::Item item;
        if (!statItem(path + "/" + name, item))
            continue;

        if (item.isFolder)
        {
            findChangesIn(snapshot, path + "/" + name, childRelative, changes);
        }
        else if (const auto before = snapshot.items.find(childRelative);
                 before == snapshot.items.end() || !(before->second == item))
        {
            changes.push_back({childRelative, false});
        }
    }
}
} // namespace

bool BankSnapshot::take(const juce::File& folder)
{
    items.clear();
    subFolders.clear();
    takenNs = nowNs();
    return walkInto(*this, folder.getFullPathName(), {});
}

std::vector<BankSnapshot::Change> BankSnapshot::findChanges(const juce::File& folder) const
{
    std::vector<Change> changes;
    if (!items.empty())
        findChangesIn(*this, folder.getFullPathName(), {}, changes);
    return changes;
}

juce::Array<juce::File> BankSnapshot::presetFilesBelow(const juce::File& folder) const
{
    juce::Array<juce::File> files;
    for (const auto& [path, item] : items)
        if (!item.isFolder && path.endsWithIgnoreCase(".vtp"))
            files.add(presetpaths::literalDescendant(folder, path));
    return files;
}

//======================================================================================================================
// The job and its thread.

struct PresetImportTask::Job
{
    bool unpacking = false;
    juce::File archive, staging, bankToSnapshot, folderToRemove;
    std::shared_ptr<presetpaths::OperationClaim> claim; // keeps scans off the folder the job works on
    std::vector<Entry> entries;
    Hooks hooks;

    // Written by the job's thread before it leaves the running state.
    juce::Result result = juce::Result::ok();
    BankSnapshot snapshot;

    std::atomic<int> entriesDone{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> state{running};
};

namespace
{
using Job = PresetImportTask::Job;

juce::Result unpackEntry(Job& job, juce::ZipFile& zip, const PresetImportTask::Entry& entry,
                         juce::HeapBlock<char>& buffer)
{
    const auto* zipEntry = zip.getEntry(entry.index);
    if (zipEntry == nullptr || zipEntry->filename != entry.archiveName || zipEntry->uncompressedSize != entry.size)
        return juce::Result::fail("Preset archive changed during the import");

    const auto target = presetpaths::literalDescendant(job.staging, entry.path);
    std::unique_ptr<juce::InputStream> input(zip.createStreamForEntry(entry.index));
    if (target == juce::File() || input == nullptr)
        return juce::Result::fail("Could not import preset");

    const int descriptor = open(target.getFullPathName().toRawUTF8(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPresetFileMode);
    if (descriptor < 0)
        return juce::Result::fail("Could not import preset");

    // Never more than the entry claims, so a false size cannot unpack past the archive's limit.
    juce::int64 written = 0;
    bool writeFailed = false;
    while (written <= entry.size && !job.stopRequested.load(std::memory_order_relaxed))
    {
        const auto wanted = (int)juce::jmin((juce::int64)kCopyChunkBytes, entry.size + 1 - written);
        const auto got = input->read(buffer.get(), wanted);
        if (got <= 0)
            break;
        if (!writeAll(descriptor, buffer.get(), (size_t)got))
        {
            writeFailed = true;
            break;
        }
        written += got;
    }

    const bool stopped = job.stopRequested.load(std::memory_order_relaxed);
    bool finished = !stopped && !writeFailed && written == entry.size;

    if (finished)
    {
        // Starts writing the data out now, so the sync at the end mostly finds it done.
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);

        const auto ms = zipEntry->fileTime.toMilliseconds();
        const timespec times[2] = {{0, UTIME_OMIT}, {(time_t)(ms / 1000), (long)((ms % 1000) * kNsPerMs)}};
        futimens(descriptor, times);
    }

    finished = close(descriptor) == 0 && finished;

    if (stopped)
        return juce::Result::fail("Preset import stopped");
    if (!finished)
        return juce::Result::fail("Could not finish imported preset");

    return juce::Result::ok();
}

juce::Result unpack(Job& job)
{
    if (job.bankToSnapshot != juce::File() && !job.snapshot.take(job.bankToSnapshot))
        return juce::Result::fail("Could not read the bank to replace");

    // One open stream for the whole archive: a ZipFile made from a File opens the archive again for every entry.
    juce::FileInputStream stream(job.archive);
    if (!stream.openedOk())
        return juce::Result::fail("Could not import preset");

    juce::ZipFile zip(stream);
    juce::HeapBlock<char> buffer(kCopyChunkBytes);
    std::set<juce::String> folders;
    juce::StringArray files;

    for (const auto& entry : job.entries)
    {
        if (job.stopRequested.load(std::memory_order_relaxed))
            return juce::Result::fail("Preset import stopped");

        bool newFolder = false;
        for (auto slash = entry.path.lastIndexOfChar('/'); slash > 0;
             slash = entry.path.substring(0, slash).lastIndexOfChar('/'))
            newFolder = folders.insert(entry.path.substring(0, slash)).second || newFolder;

        if (newFolder &&
            presetpaths::literalDescendant(job.staging, entry.path).getParentDirectory().createDirectory().failed())
            return juce::Result::fail("Could not create preset folder");

        if (const auto result = unpackEntry(job, zip, entry, buffer); result.failed())
            return result;

        files.add(entry.path);
        const auto done = job.entriesDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (job.hooks.afterEntry)
            job.hooks.afterEntry(done);
    }

    // The presets must be on disk before the installation lets the bank they replace go: each file and each folder
    // written is synced, nothing else of the file system.
    // Every file's data first, which needs no journal commit; then the first fsync commits the metadata of them all and
    // the others find it done.
    const auto stagingPath = job.staging.getFullPathName();
    for (const auto& file : files)
        if (job.stopRequested.load(std::memory_order_relaxed) || !waitForData(stagingPath + "/" + file))
            return juce::Result::fail("Could not finish imported preset");

    for (const auto& file : files)
        if (job.stopRequested.load(std::memory_order_relaxed) || !syncItem(stagingPath + "/" + file, false))
            return juce::Result::fail("Could not finish imported preset");

    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        if (!syncItem(stagingPath + "/" + *folder, true))
            return juce::Result::fail("Could not finish imported preset");

    if (!syncItem(stagingPath, true))
        return juce::Result::fail("Could not finish imported preset");

    return juce::Result::ok();
}

void runJob(const std::shared_ptr<Job>& job)
{
    if (job->unpacking)
    {
        job->result = unpack(*job);
        if (job->result.failed())
            presetpaths::removeRecursively(job->staging);
    }
    else
    {
        if (job->hooks.beforeRemoving)
            job->hooks.beforeRemoving();

        job->result = presetpaths::removeRecursively(job->folderToRemove)
                          ? juce::Result::ok()
                          : juce::Result::fail("Could not remove " + job->folderToRemove.getFullPathName());
    }

    auto expected = (int)running;
    if (!job->state.compare_exchange_strong(expected, finished, std::memory_order_acq_rel) && job->unpacking &&
        job->result.wasOk())
        presetpaths::removeRecursively(job->staging); // abandoned: nobody installs it
}

// The thread owns its share of the job: it runs to its end whatever becomes of the task.
void launch(std::shared_ptr<Job> job)
{
    launchDetached(kImportThreadName, [job = std::move(job)] { runJob(job); });
}
} // namespace

//======================================================================================================================
// PresetImportTask.

PresetImportTask::~PresetImportTask()
{
    stopTimer();

    if (job == nullptr)
        return;

    job->stopRequested.store(true, std::memory_order_relaxed);
    auto expected = (int)running;
    if (job->state.compare_exchange_strong(expected, abandoned, std::memory_order_acq_rel))
        return; // the thread sees it and cleans up

    if (job->unpacking && job->result.wasOk() && !stagingReleased)
    {
        auto removal = std::make_shared<Job>();
        removal->folderToRemove = staging;
        removal->claim = stagingClaim;
        removal->state.store(abandoned, std::memory_order_relaxed);
        launch(std::move(removal));
    }
}

void PresetImportTask::startUnpacking(const juce::File& archiveToRead, const juce::File& stagingFolder,
                                      std::shared_ptr<presetpaths::OperationClaim> claimOfStaging,
                                      std::vector<Entry> entriesToUnpack, const juce::File& bankToSnapshot)
{
    auto newJob = std::make_shared<Job>();
    newJob->unpacking = true;
    newJob->archive = archiveToRead;
    newJob->staging = stagingFolder;
    newJob->claim = std::move(claimOfStaging);
    newJob->bankToSnapshot = bankToSnapshot;
    newJob->entries = std::move(entriesToUnpack);

    staging = stagingFolder;
    stagingClaim = newJob->claim;
    stagingReleased = false;
    entriesTotal = (int)newJob->entries.size();
    snapshot = {};
    start(std::move(newJob));
}

void PresetImportTask::startRemoving(const juce::File& folder, std::shared_ptr<presetpaths::OperationClaim> claim)
{
    auto newJob = std::make_shared<Job>();
    newJob->folderToRemove = folder;
    newJob->claim = std::move(claim);
    start(std::move(newJob));
}

void PresetImportTask::start(std::shared_ptr<Job> newJob)
{
    jassert(!isBusy());
    newJob->hooks = hooks;
    job = newJob;
    launch(std::move(newJob));
    startTimer(kPollIntervalMs);
}

int PresetImportTask::getEntriesDone() const
{
    return job != nullptr ? job->entriesDone.load(std::memory_order_relaxed) : entriesTotal;
}

void PresetImportTask::timerCallback()
{
    if (job == nullptr)
        return stopTimer();

    if (job->state.load(std::memory_order_acquire) != finished)
    {
        if (job->unpacking && onProgress)
            onProgress(getEntriesDone(), getEntriesTotal());
        return;
    }

    stopTimer();
    const auto done = std::move(job);
    if (done->unpacking)
        snapshot = std::move(done->snapshot);

    // Copies: the handler may start the next job and set new handlers.
    const auto result = done->result;
    if (const auto finishedHandler = onFinished)
        finishedHandler(result);
}
} // namespace orvane
