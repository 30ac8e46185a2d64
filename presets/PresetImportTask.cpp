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
constexpr juce::int64 kNsPerMs = 1000000;

enum JobState
{
    running,
    finished,
    abandoned // the task is gone: nobody reads the result or installs what was unpacked
};
} // namespace

//======================================================================================================================
// The job and its thread.

struct PresetImportTask::Job
{
    enum Kind
    {
        step,
        unpacking,
        keeping,
        removing
    };

    Kind kind = step;
    std::function<juce::Result()> work;                 // a step's
    juce::File archive;                                 // an unpacking's
    juce::File folder;                                  // the staging folder, the replaced bank or the folder to remove
    std::shared_ptr<presetpaths::OperationClaim> claim; // keeps scans off the folder the job works on
    std::vector<Entry> entries;
    juce::File bank; // where a keeping step moves what was not agreed
    AgreedContents agreed;
    Hooks hooks;

    // Written by the job's thread before it leaves the running state.
    juce::Result result = juce::Result::ok();
    KeepOutcome keepOutcome;

    std::atomic<int> entriesDone{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<int> state{running};

    bool isUnpacking() const { return kind == unpacking; }
    bool shouldStop() const { return stopRequested.load(std::memory_order_relaxed) || moduleThreads::stopRequested(); }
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

// Each removal of a job: its folder goes from the claim's descriptor (setAside::remove), whatever the job was asked to
// do. Only the module's threads' stop request ends it early.
setAside::Steps removalSteps(const Job& job)
{
    setAside::Steps steps;
    steps.removeStep = job.hooks.removeStep;
    return steps;
}

// Moves what the replaced bank gained since the question into the new one; once all of it is there, the rest was agreed
// to go and takes a ".deleting" name, so that a crash during its removal leaves what scans remove. A task that goes
// lets it run to its end: only the module's threads' stop request ends it early.
juce::Result keep(Job& job)
{
    if (job.hooks.beforeKeeping)
        job.hooks.beforeKeeping();

    setAside::Steps steps;
    steps.afterRename = job.hooks.afterRename;
    job.keepOutcome = setAside::keep(job.folder, std::move(job.claim), job.bank, job.agreed, steps);
    return juce::Result::ok();
}

void runJob(Job& job)
{
    switch (job.kind)
    {
        case Job::step:
            job.result = job.work();
            break;
        case Job::unpacking:
            job.result = unpack(job);
            // Nobody installs what a failed unpacking wrote: it is gone before the failure is reported.
            if (job.result.failed())
                setAside::remove(job.folder, job.claim, removalSteps(job));
            break;
        case Job::keeping:
            job.result = keep(job);
            break;
        case Job::removing:
            if (job.hooks.beforeRemoving)
                job.hooks.beforeRemoving();

            job.result = setAside::remove(job.folder, std::move(job.claim), removalSteps(job))
                             ? juce::Result::ok()
                             : juce::Result::fail("Could not remove " + job.folder.getFullPathName());
            break;
    }

    // Nor what an abandoned unpacking wrote; and a replaced bank set aside to be deleted goes without its task.
    auto expected = (int)running;
    const bool nobodyWaits = !job.state.compare_exchange_strong(expected, finished, std::memory_order_acq_rel);
    if (nobodyWaits && job.isUnpacking() && job.result.wasOk())
        setAside::remove(job.folder, job.claim, removalSteps(job));
    if (nobodyWaits && job.kind == Job::keeping && job.keepOutcome.deleting != juce::File())
        setAside::remove(job.keepOutcome.deleting, std::move(job.keepOutcome.deletingClaim), removalSteps(job));
}

// Gives a temporary folder that nobody will remove now a ".deleting" name, which the next scan removes at once; under
// a staging folder's own name it would wait for the stale age.
void leaveToTheScan(const juce::File& folder)
{
    const auto name = folder.getFileName();
    if (name.endsWith(presetpaths::deletingSuffix))
        return;

    const auto prefix = presetpaths::temporaryPrefix;
    const auto target = presetpaths::literalChild(folder.getParentDirectory(),
                                                  name.startsWith(prefix) ? name.substring(prefix.length()) : name);
    if (target != juce::File())
        createTemporarySibling(target, presetpaths::deletingSuffix,
                               [&folder](const juce::File& candidate)
                               { return presetpaths::renameWithoutReplacing(folder, candidate); });
}

// A job no thread could be started for ends at once, failed, on the message thread and without a walk of any tree: an
// unpacking's staging folder, still empty, goes; a folder to remove is left to the next scan; a replaced bank stays
// set aside, whole, where the scan keeps and reports it.
void endUnstarted(Job& job)
{
    const auto because = ": " + presetpaths::noThreadReason;
    switch (job.kind)
    {
        case Job::step:
            job.result = juce::Result::fail("Could not read the preset archive" + because);
            break;
        case Job::unpacking:
            setAside::remove(job.folder, job.claim, removalSteps(job));
            job.result = juce::Result::fail("Could not import presets" + because);
            break;
        case Job::keeping:
            job.keepOutcome.kept.all = false;
            job.result = juce::Result::fail(presetpaths::noThreadReason); // the installation's message names the rest
            break;
        case Job::removing:
            leaveToTheScan(job.folder);
            job.result = juce::Result::fail("Could not remove " + job.folder.getFullPathName() + because);
            break;
    }

    job.state.store(finished, std::memory_order_release);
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
    // So does a replaced bank set aside to be deleted. Without a thread each is left to the next scan, which removes a
    // ".deleting" folder at once once its claim has gone with the job.
    const auto steps = removalSteps(*job);
    if (job->kind == Job::keeping && job->keepOutcome.deleting != juce::File())
        moduleThreads::launch(kImportThreadName,
                              [folder = job->keepOutcome.deleting, claim = job->keepOutcome.deletingClaim, steps]
                              { setAside::remove(folder, claim, steps); });
    if (job->isUnpacking() && job->result.wasOk() &&
        !moduleThreads::launch(kImportThreadName, [folder = job->folder, claim = job->claim, steps]
                               { setAside::remove(folder, claim, steps); }))
        leaveToTheScan(job->folder);
}

void PresetImportTask::startStep(std::function<juce::Result()> step)
{
    auto newJob = std::make_shared<Job>();
    newJob->work = std::move(step);
    start(std::move(newJob));
}

void PresetImportTask::startUnpacking(const juce::File& archive, const juce::File& staging,
                                      std::shared_ptr<presetpaths::OperationClaim> stagingClaim,
                                      std::vector<Entry> entries)
{
    auto newJob = std::make_shared<Job>();
    newJob->kind = Job::unpacking;
    newJob->archive = archive;
    newJob->folder = staging;
    newJob->claim = std::move(stagingClaim);
    newJob->entries = std::move(entries);
    start(std::move(newJob));
}

void PresetImportTask::startKeeping(const juce::File& replaced,
                                    std::shared_ptr<presetpaths::OperationClaim> replacedClaim, const juce::File& bank,
                                    AgreedContents agreed)
{
    auto newJob = std::make_shared<Job>();
    newJob->kind = Job::keeping;
    newJob->folder = replaced;
    newJob->claim = std::move(replacedClaim);
    newJob->bank = bank;
    newJob->agreed = std::move(agreed);
    keepOutcome = {};
    start(std::move(newJob));
}

void PresetImportTask::startRemoving(const juce::File& folder, std::shared_ptr<presetpaths::OperationClaim> claim)
{
    auto newJob = std::make_shared<Job>();
    newJob->kind = Job::removing;
    newJob->folder = folder;
    newJob->claim = std::move(claim);
    start(std::move(newJob));
}

void PresetImportTask::start(std::shared_ptr<Job> newJob)
{
    jassert(!isBusy());
    newJob->hooks = hooks;
    job = newJob;
    // The thread owns its share of the job: it runs to its end whatever becomes of the task. Without one the job ends
    // failed, reported by the timer like any other.
    if (!moduleThreads::launch(kImportThreadName, [newJob = std::move(newJob)] { runJob(*newJob); }))
        endUnstarted(*job);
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
    // The job's share of the claim on its folder goes before the next job starts: the library holds what it needs, and
    // a keeping step claims the bank it fills, which an unpacking's claim would still hold.
    done->claim.reset();
    if (done->kind == Job::keeping)
        keepOutcome = std::move(done->keepOutcome);

    // A copy: the handler may start the next job and set new handlers.
    if (const auto finishedHandler = onFinished)
        finishedHandler(done->result);

    // The claim on a folder the keeping step set aside goes with the job the handler gave the folder to, never with the
    // task: once no job works on it, the next scan removes it.
    if (done->kind == Job::keeping)
        keepOutcome.deletingClaim.reset();
}
} // namespace orvane
