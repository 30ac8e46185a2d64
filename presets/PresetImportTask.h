#pragma once

#include "presets/PresetPaths.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvane
{
// What a bank folder held at one moment: every item below it by relative path ("/"-separated, links not followed), so
// that what was added or rewritten since can be told apart from what was there.
struct BankSnapshot
{
    struct Item
    {
        juce::uint64 inode = 0;
        juce::int64 modifiedNs = 0;
        juce::int64 size = 0;
        bool isFolder = false;
        juce::StringArray subFolders; // of a folder, by name

        bool sameAs(const Item& other) const
        {
            return inode == other.inode && modifiedNs == other.modifiedNs && size == other.size &&
                   isFolder == other.isFolder;
        }
    };

    // An item of the folder not in the snapshot, or changed since; a whole folder when the snapshot had none there.
    struct Change
    {
        juce::String path;
        bool isFolder = false;
    };

    // Walks folder; false when it could not be read whole.
    bool take(const juce::File& folder);
    // What lies below folder (the snapshotted one, or the same tree moved elsewhere) that the snapshot does not hold as
    // it is now. Folders unchanged since well before the snapshot are not read again, only their sub-folders visited.
    std::vector<Change> findChanges(const juce::File& folder) const;

    struct StringHash
    {
        size_t operator()(const juce::String& text) const { return (size_t)text.hashCode64(); }
    };
    std::unordered_map<juce::String, Item, StringHash> items; // "" is the folder itself
    juce::int64 takenNs = 0;
};

// The slow part of a preset import, on a thread of its own: unpacks chosen entries of an archive into a staging
// folder, and later removes what the installation set aside. Only files are touched here; the plan, the questions,
// the installation and the lists stay with the library on the message thread.
//
// Threads: each job is shared between this object and a detached thread that owns a copy of everything it needs. The
// thread publishes its progress through an atomic and its result by a release store of its state; a timer on the
// message thread reads them (acquire), reports progress through onProgress and the end through onFinished. Destroying
// the task never waits: it asks an unpacking to stop (the thread then removes the staging folder), lets a removal run
// to its end, and has a finished, never installed staging folder removed on a thread of its own. Nothing the job made
// is left behind, and the host's message thread goes on at once.
class PresetImportTask : private juce::Timer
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

    // Calls on the job's thread between its steps: seams for tests that hold a job at a given moment.
    struct Hooks
    {
        std::function<void(int entriesDone)> afterEntry; // after each preset written, before the next or the sync
        std::function<void()> beforeRemoving;
    };

    PresetImportTask() = default;
    ~PresetImportTask() override;

    // Unpacks entries of archive into staging, an empty folder the task owns until onFinished reports the unpacking
    // done: a failed or stopped unpacking removes it, and so does destroying the task before that. When bankToSnapshot
    // is set, what it holds is recorded first (getSnapshot). The files written and their folders are synced to disk at
    // the end.
    void startUnpacking(const juce::File& archive, const juce::File& staging,
                        std::shared_ptr<presetpaths::OperationClaim> stagingClaim, std::vector<Entry> entries,
                        const juce::File& bankToSnapshot);
    // Removes folder with everything in it (presetpaths::removeRecursively), keeping claim until it is done.
    void startRemoving(const juce::File& folder, std::shared_ptr<presetpaths::OperationClaim> claim);

    // True from the start of a job until onFinished has been called for it.
    bool isBusy() const { return job != nullptr; }
    // What bankToSnapshot held before the unpacking began; valid in and after onFinished.
    const BankSnapshot& getSnapshot() const { return snapshot; }

    // Message thread. onFinished may start the next job.
    std::function<void(int done, int total)> onProgress;
    std::function<void(const juce::Result& result)> onFinished;
    // Copied into each job when it starts.
    Hooks hooks;

    struct Job;

private:
    void timerCallback() override;
    void start(std::shared_ptr<Job> newJob);

    std::shared_ptr<Job> job;
    BankSnapshot snapshot;

    JUCE_DECLARE_NON_COPYABLE(PresetImportTask)
};
} // namespace orvane
