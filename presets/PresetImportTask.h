#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <vector>

namespace orvane
{
// The slow part of a preset import, on a thread of its own: unpacks chosen entries of an archive into a staging
// folder, and later removes what the installation set aside. Only files are touched here; the plan, the questions,
// the installation and the lists stay with the library on the message thread.
//
// Threads: a job's inputs are set on the message thread while no job runs. The worker publishes the entries done
// through an atomic, and its result and listing before it marks the job done (release); a timer on the message thread
// reads them (acquire), reports progress through onProgress and the end through onFinished. Destroying the task stops
// an unpacking, whose worker then removes the staging folder, and lets a removal finish: neither a temporary nor a
// half-filled bank is left behind.
class PresetImportTask : private juce::Thread, private juce::Timer
{
public:
    // One preset to unpack.
    struct Entry
    {
        int index = -1;           // in the archive
        juce::String archiveName; // the entry's name, checked again when unpacking so a changed archive is noticed
        juce::int64 size = 0;     // the uncompressed bytes the archive's directory claims; never more are written
        juce::String path;        // "/"-separated, below the staging folder
    };

    PresetImportTask();
    ~PresetImportTask() override;

    // Unpacks entries of archive into staging, an empty folder the task owns until releaseStaging: a failed or stopped
    // unpacking removes it, and so does destroying the task before the release. When listFolder is set, the preset
    // files below it are listed after the unpacking (getListedPresets). The files are synced to disk once at the end.
    void startUnpacking(const juce::File& archive, const juce::File& staging, std::vector<Entry> entries,
                        const juce::File& listFolder);
    // Removes folder with everything in it (presetpaths::removeRecursively).
    void startRemoving(const juce::File& folder);
    // Takes a finished unpacking's staging folder off the task's hands.
    void releaseStaging() { stagingReleased = true; }

    // True from the start of a job until onFinished has been called for it.
    bool isBusy() const { return job != Job::none; }
    int getEntriesDone() const { return entriesDone.load(std::memory_order_relaxed); }
    int getEntriesTotal() const { return (int)entries.size(); }
    // The "*.vtp" files below the unpacking's listFolder (links not followed); valid in and after onFinished.
    const juce::Array<juce::File>& getListedPresets() const { return listedPresets; }

    // Message thread. onFinished may start the next job.
    std::function<void(int done, int total)> onProgress;
    std::function<void(const juce::Result& result)> onFinished;

private:
    enum class Job
    {
        none,
        unpacking,
        removing
    };

    void run() override;
    void timerCallback() override;
    juce::Result unpack();
    juce::Result unpackEntry(juce::ZipFile& zip, const Entry& entry, juce::HeapBlock<char>& buffer);
    void start(Job newJob);

    // Message thread; job changes only while the worker is stopped, so the worker reads it to know its job.
    Job job = Job::none;
    bool stagingReleased = false;

    // Set before the worker starts, read by it.
    juce::File archive, staging, listFolder, folderToRemove;
    std::vector<Entry> entries;

    // Written by the worker before jobDone.
    juce::Result jobResult = juce::Result::ok();
    juce::Array<juce::File> listedPresets;
    std::atomic<int> entriesDone{0};
    std::atomic<bool> jobDone{false};

    JUCE_DECLARE_NON_COPYABLE(PresetImportTask)
};
} // namespace orvane
