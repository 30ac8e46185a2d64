#include "presets/PresetImportTask.h"

#include "processor/ModuleThreads.h"

#include <array>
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

// One walk of a bank's tree serves both ends of the snapshot. Without `before` it records every item into `recording`;
// with it, it collects what the tree holds that `before` does not hold as it is now. A folder `before` holds unchanged
// since well before it was taken is not read again: only its sub-folders are visited.
struct BankWalk
{
    BankSnapshot* recording = nullptr;
    const BankSnapshot* before = nullptr;
    std::vector<BankSnapshot::Change> changes;

    // False when a folder could not be read.
    bool visit(const juce::String& path, const juce::String& relative)
    {
        BankSnapshot::Item self;
        if (!statItem(path, self) || !self.isFolder)
            return false;

        const BankSnapshot::Item* earlier = nullptr;
        if (before != nullptr)
        {
            const auto found = before->items.find(relative);
            if (found == before->items.end() || !found->second.isFolder)
            {
                changes.push_back({relative, true});
                return true;
            }
            earlier = &found->second;
        }

        const bool settled =
            earlier != nullptr && earlier->sameAs(self) && earlier->modifiedNs + kSettledNs <= before->takenNs;
        auto names = settled ? earlier->subFolders : juce::StringArray();
        if (!settled && !readNames(path, names))
            return false;

        bool whole = true;
        for (const auto& name : names)
        {
            const auto childRelative = relative.isEmpty() ? name : relative + "/" + name;
            BankSnapshot::Item item;
            if (!statItem(path + "/" + name, item))
                continue; // gone meanwhile

            if (item.isFolder)
            {
                self.subFolders.add(name);
                whole = visit(path + "/" + name, childRelative) && whole;
            }
            else if (recording != nullptr)
            {
                recording->items[childRelative] = item;
            }
            else if (const auto found = before->items.find(childRelative);
                     !settled && (found == before->items.end() || !found->second.sameAs(item)))
            {
                changes.push_back({childRelative, false});
            }
        }

        if (recording != nullptr)
            recording->items[relative] = std::move(self);
        return whole;
    }
};
} // namespace

bool BankSnapshot::take(const juce::File& folder)
{
    // The clock the file system stamps modification times with.
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    takenNs = (juce::int64)now.tv_sec * kNsPerSecond + now.tv_nsec;
    items.clear();

    BankWalk walk;
    walk.recording = this;
    return walk.visit(folder.getFullPathName(), {});
}

std::vector<BankSnapshot::Change> BankSnapshot::findChanges(const juce::File& folder) const
{
    BankWalk walk;
    walk.before = this;
    if (!items.empty())
        walk.visit(folder.getFullPathName(), {});
    return walk.changes;
}

//======================================================================================================================
// The job and its thread.

struct PresetImportTask::Job
{
    juce::File archive;                                 // empty for a removal
    juce::File folder;                                  // the staging folder unpacked into, or the folder to remove
    std::shared_ptr<presetpaths::OperationClaim> claim; // keeps scans off the folder the job works on
    std::vector<Entry> entries;
    juce::File bankToSnapshot;
    Hooks hooks;

    // Written by the job's thread before it leaves the running state.
    juce::Result result = juce::Result::ok();
    BankSnapshot snapshot;

    std::atomic<int> entriesDone{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> state{running};

    bool isUnpacking() const { return archive != juce::File(); }
    bool shouldStop() const
    {
        return stopRequested.load(std::memory_order_relaxed) || moduleThreads::stopRequested();
    }
};

namespace
{
using Job = PresetImportTask::Job;

// Opens path without following a link and runs step on the descriptor.
template <typename Step> bool withDescriptor(const juce::String& path, int flags, Step step)
{
    const int descriptor = open(path.toRawUTF8(), flags | O_CLOEXEC | O_NOFOLLOW, kPresetFileMode);
    if (descriptor < 0)
        return false;

    const bool done = step(descriptor);
    return close(descriptor) == 0 && done;
}

// Copies the entry's bytes to descriptor: never more than it claims, so a false size cannot unpack past the archive's
// limit. True when exactly the claimed size was written.
bool copyEntry(const Job& job, juce::InputStream& input, juce::int64 size, int descriptor)
{
    std::array<char, kCopyChunkBytes> buffer; // on the stack: no allocation and no zeroing per entry
    juce::int64 written = 0;
    while (written <= size && !job.shouldStop())
    {
        const auto got = input.read(buffer.data(), (int)juce::jmin((juce::int64)kCopyChunkBytes, size + 1 - written));
        if (got <= 0)
            break;

        for (auto* data = buffer.data(); data < buffer.data() + got;)
        {
            const auto done = write(descriptor, data, (size_t)(buffer.data() + got - data));
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                return false;
            data += done;
        }
        written += got;
    }

    return written == size && !job.shouldStop();
}

juce::Result unpackEntry(Job& job, juce::ZipFile& zip, const PresetImportTask::Entry& entry)
{
    const auto* zipEntry = zip.getEntry(entry.index);
    if (zipEntry == nullptr || zipEntry->filename != entry.archiveName || zipEntry->uncompressedSize != entry.size)
        return juce::Result::fail("Preset archive changed during the import");

    const auto target = presetpaths::literalDescendant(job.folder, entry.path);
    std::unique_ptr<juce::InputStream> input(zip.createStreamForEntry(entry.index));
    const int descriptor = target == juce::File() || input == nullptr
                               ? -1
                               : open(target.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPresetFileMode);
    if (descriptor < 0)
        return juce::Result::fail("Could not import preset");

    const bool copied = copyEntry(job, *input, entry.size, descriptor);
    if (copied)
    {
        // The data starts going out now; the sync at the end waits for it.
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        const auto ms = zipEntry->fileTime.toMilliseconds();
        const timespec times[2] = {{0, UTIME_OMIT}, {(time_t)(ms / 1000), (long)((ms % 1000) * kNsPerMs)}};
        futimens(descriptor, times);
    }

    const bool closed = close(descriptor) == 0;
    if (job.shouldStop())
        return juce::Result::fail("Preset import stopped");
    if (!copied || !closed)
        return juce::Result::fail("Could not finish imported preset");

    return juce::Result::ok();
}

// The presets must be on disk before the installation lets the bank they replace go, and only what the import wrote is
// synced, never the whole file system. Each file's writeback began as it was written; waiting for all of it before
// syncing file by file leaves each fsync only the file's metadata to commit. Folders follow, deepest first.
juce::Result syncWritten(const Job& job, const std::set<juce::String>& folders)
{
    const auto staging = job.folder.getFullPathName();
    const auto waitForData = [](int descriptor)
    {
        return sync_file_range(descriptor, 0, 0,
                               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER) == 0;
    };
    const auto syncItem = [](int descriptor) { return fsync(descriptor) == 0; };

    bool synced = !job.entries.empty();
    for (const auto& entry : job.entries)
        synced = synced && !job.shouldStop() && withDescriptor(staging + "/" + entry.path, 0, waitForData);

    for (const auto& entry : job.entries)
        synced = synced && !job.shouldStop() && withDescriptor(staging + "/" + entry.path, 0, syncItem);

    for (auto folder = folders.rbegin(); synced && folder != folders.rend(); ++folder)
        synced = withDescriptor(staging + "/" + *folder, O_DIRECTORY, syncItem);

    synced = synced && withDescriptor(staging, O_DIRECTORY, syncItem);
    return synced ? juce::Result::ok() : juce::Result::fail("Could not finish imported preset");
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
    std::set<juce::String> folders;

    for (const auto& entry : job.entries)
    {
        if (job.shouldStop())
            return juce::Result::fail("Preset import stopped");

        bool newFolder = false;
        for (auto slash = entry.path.lastIndexOfChar('/'); slash > 0;
             slash = entry.path.substring(0, slash).lastIndexOfChar('/'))
            newFolder = folders.insert(entry.path.substring(0, slash)).second || newFolder;

        if (newFolder &&
            presetpaths::literalDescendant(job.folder, entry.path).getParentDirectory().createDirectory().failed())
            return juce::Result::fail("Could not create preset folder");

        if (const auto result = unpackEntry(job, zip, entry); result.failed())
            return result;

        const auto done = job.entriesDone.fetch_add(1, std::memory_order_relaxed) + 1;
        if (job.hooks.afterEntry)
            job.hooks.afterEntry(done);
    }

    return syncWritten(job, folders);
}

void runJob(Job& job)
{
    if (job.isUnpacking())
    {
        job.result = unpack(job);

        // Nobody installs what a failed unpacking wrote: it is gone before the failure is reported.
        if (job.result.failed())
            presetpaths::removeRecursively(job.folder);
    }
    else
    {
        if (job.hooks.beforeRemoving)
            job.hooks.beforeRemoving();

        job.result = presetpaths::removeRecursively(job.folder)
                         ? juce::Result::ok()
                         : juce::Result::fail("Could not remove " + job.folder.getFullPathName());
    }

    // Nor what an abandoned unpacking wrote.
    auto expected = (int)running;
    const bool nobodyWaits = !job.state.compare_exchange_strong(expected, finished, std::memory_order_acq_rel);
    if (nobodyWaits && job.isUnpacking() && job.result.wasOk())
        presetpaths::removeRecursively(job.folder);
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

    // An unpacking that finished before the timer told anyone: nobody installs it. Its claim is held until it is gone.
    if (job->isUnpacking() && job->result.wasOk())
        moduleThreads::launch(kImportThreadName,
                       [folder = job->folder, claim = job->claim] { presetpaths::removeRecursively(folder); });
}

void PresetImportTask::startUnpacking(const juce::File& archive, const juce::File& staging,
                                      std::shared_ptr<presetpaths::OperationClaim> stagingClaim,
                                      std::vector<Entry> entries, const juce::File& bankToSnapshot)
{
    auto newJob = std::make_shared<Job>();
    newJob->archive = archive;
    newJob->folder = staging;
    newJob->claim = std::move(stagingClaim);
    newJob->entries = std::move(entries);
    newJob->bankToSnapshot = bankToSnapshot;
    snapshot = {};
    start(std::move(newJob));
}

void PresetImportTask::startRemoving(const juce::File& folder, std::shared_ptr<presetpaths::OperationClaim> claim)
{
    auto newJob = std::make_shared<Job>();
    newJob->folder = folder;
    newJob->claim = std::move(claim);
    start(std::move(newJob));
}

void PresetImportTask::start(std::shared_ptr<Job> newJob)
{
    jassert(!isBusy());
    newJob->hooks = hooks;
    job = newJob;
    // The thread owns its share of the job: it runs to its end whatever becomes of the task.
    moduleThreads::launch(kImportThreadName, [newJob = std::move(newJob)] { runJob(*newJob); });
    startTimer(kPollIntervalMs);
}

void PresetImportTask::timerCallback()
{
    if (job->state.load(std::memory_order_acquire) != finished)
    {
        if (job->isUnpacking() && onProgress)
            onProgress(job->entriesDone.load(std::memory_order_relaxed), (int)job->entries.size());
        return;
    }

    stopTimer();
    const auto done = std::move(job);
    if (done->isUnpacking())
        snapshot = std::move(done->snapshot);

    // A copy: the handler may start the next job and set new handlers.
    if (const auto finishedHandler = onFinished)
        finishedHandler(done->result);
}
} // namespace orvane
