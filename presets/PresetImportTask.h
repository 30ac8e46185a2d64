#pragma once

#include "presets/PresetPaths.h"
#include "presets/PresetRecords.h"
#include "presets/PresetSetAside.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvane
{

// The slow parts of a preset import, on threads of their own: reading the archive, unpacking chosen entries of it into
// a staging folder, moving what was saved into a replaced bank after the question into the new one, and removing what
// the installation set aside. Only files are touched here; the questions, the installation and the lists stay with the
// library on the message thread.
//
// Threads: each job is shared between this object and its thread, which owns a copy of everything it needs. The thread
// publishes its progress through an atomic and its result by a release store of its state; a timer on the message
// thread reads them (acquire), reports progress through onProgress and the end through onFinished. Destroying the task
// never waits: it asks an unpacking to stop (the thread then removes the staging folder), lets the other jobs run to
// their end (a replaced bank set aside to be deleted is then removed too), and has a finished, never installed staging
// folder removed on a thread of its own. Nothing the job made is left behind, and the host's message thread goes on at
// once.
//
// When no thread can be started, the job ends at once with a failure naming the reason, reported through onFinished
// like any other end: an unpacking's staging folder (still empty) is removed, a folder to remove or a staging folder
// the destructor leaves takes a ".deleting" name that the next scan removes at once, and a replaced bank stays set
// aside whole, where the scan keeps and reports it.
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
        std::function<void()> beforeKeeping;             // before a replaced bank is compared with what was agreed
        std::function<void()> afterRename;               // after each rename of the keeping step
        std::function<void()> beforeRemoving;
        presetpaths::RemoveStep removeStep; // each removal of the jobs; presetpaths::removeItem when empty
    };

    // What the keeping step did: the items moved into the new bank and, when all were, the folder the rest of the
    // replaced bank was renamed to for its removal (with its claim).
    using KeepOutcome = setAside::Outcome;

    PresetImportTask() = default;
    ~PresetImportTask() override;

    // Runs step on the task's thread (reading the archive): it writes its findings into what it captured, which the
    // message thread reads in onFinished.
    void startStep(std::function<juce::Result()> step);
    // Unpacks entries of archive into staging, an empty folder the task owns until onFinished reports the unpacking
    // done: a failed or stopped unpacking removes it, and so does destroying the task before that. The files written
    // and their folders are synced to disk at the end.
    void startUnpacking(const juce::File& archive, const juce::File& staging,
                        std::shared_ptr<presetpaths::OperationClaim> stagingClaim, std::vector<Entry> entries);
    // Moves what replaced (the old bank, set aside) holds beyond agreed into bank, then, when everything found its
    // place, renames replaced to a ".deleting" sibling (claimed) so that a crash leaves a temporary that scans remove:
    // setAside::keep. It stops with the module's threads only: a task that goes lets it run to its end.
    void startKeeping(const juce::File& replaced, std::shared_ptr<presetpaths::OperationClaim> replacedClaim,
                      const juce::File& bank, AgreedContents agreed);
    // Removes folder with everything in it, keeping claim until it is done (setAside::remove): the staging folder of
    // an import that was not installed, or what keeping left of the replaced bank.
    void startRemoving(const juce::File& folder, std::shared_ptr<presetpaths::OperationClaim> claim);

    // True from the start of a job until onFinished has been called for it.
    bool isBusy() const { return job != nullptr; }
    // What the last keeping step did; valid in and after its onFinished, except the claim on the folder set aside,
    // which only its onFinished may give to the job it starts on that folder.
    const KeepOutcome& getKeepOutcome() const { return keepOutcome; }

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
    KeepOutcome keepOutcome;

    JUCE_DECLARE_NON_COPYABLE(PresetImportTask)
};
} // namespace orvane
