#pragma once

#include "presets/PresetPaths.h"
#include "presets/PresetRecords.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvane
{
// What the user agreed to replace or delete: a folder's contents as the library listed them when it asked (a scan
// signature's items below the folder), or as they lay when a caller without a question asked. At the commit a preset
// file is agreed when the listing held it with the same size, time (to the nanosecond) and inode, a folder when the
// listing held it; other files, and items the scanner never lists (names it refuses, excluded folders), go with their
// folder. Everything else came after the question and is kept: erring keeps, never loses.
class AgreedContents
{
public:
    // An item below the folder that was not agreed, by relative path ("/"-separated); a folder stands for everything
    // below it.
    struct Item
    {
        juce::String path;
        bool isFolder = false;
    };

    AgreedContents() = default;
    // childKeyPrefix is what the listing's keys of the folder's children begin with (after the item prefixes).
    AgreedContents(juce::Array<PresetScanCacheEntry> listing, juce::String childKeyPrefix,
                   juce::StringArray excludedFolderNames);
    // The folder as it lies now; a walk on the calling thread.
    static AgreedContents readFolder(const juce::File& folder, const juce::StringArray& excludedFolderNames);

    // What lies below folder (the agreed one, or the same tree moved elsewhere) that is not agreed, top-most items
    // only. A sub-folder that cannot be read is kept whole; false when folder itself cannot be read, or once
    // shouldStop answers true or the thread is asked to stop. Links are never followed.
    bool findUnagreed(const juce::File& folder, std::vector<Item>& unagreed,
                      const std::function<bool()>& shouldStop = {}) const;

    struct StringHash
    {
        size_t operator()(const juce::String& text) const { return (size_t)text.hashCode64(); }
    };

private:
    juce::Array<PresetScanCacheEntry> listing;
    juce::String childKeyPrefix;
    juce::StringArray excludedNames;
};

// What keepItems moved back into place.
struct KeptItems
{
    int items = 0; // moved, presets or not
    int presets = 0, renamed = 0;
    juce::StringArray presetsFrom, presetsTo; // relative paths of each preset moved: where it lay, where it lies
    bool all = true;                          // every item found a place
};

// Moves each item from below `from` to the same place below `to`, creating folders as needed. A name taken there
// gets a number before its extension ("Lead 2.vtp"); a folder that exists there takes the items one by one. Stops
// between items once shouldStop answers true or the thread is asked to stop, with all false; afterRename follows each
// item moved.
KeptItems keepItems(const juce::File& from, const juce::File& to, const std::vector<AgreedContents::Item>& items,
                    const std::function<bool()>& shouldStop = {}, const std::function<void()>& afterRename = {});

// "Kept 2 presets saved into the bank during the import (1 renamed: the import holds its name)"; empty when no
// preset was kept.
juce::String describeKept(const KeptItems& kept, const juce::String& kind, const juce::String& during,
                          const juce::String& holder);

// The one sequence by which a delete and a replace take away what the user agreed to, so that a crash at any instant
// loses nothing. The commit, on the message thread, claims the folder (never waiting, never through a link) and sets
// it aside under a ".backup" name (a rename for a delete, the swap with the staged bank for a replace); the claim
// follows it. A crash from then on leaves the backup to the next scan, which
// restores it under its name while that is free: the delete undone, the replace's old bank back. The rest runs on a
// thread: what lies in the folder beyond what was agreed goes to keepInto (the folder's own name for a delete, the new
// bank for a replace; a crash part-way leaves the backup beside it, which the scan keeps and reports), then what is
// left takes a ".deleting" name, which a crash leaves for the scan to remove, and is removed. A stopped step leaves
// what a crash would.
namespace setAside
{
// What the thread's steps ask and call.
struct Steps
{
    std::function<bool()> shouldStop;   // asked between file steps, besides the module threads' stop request
    std::function<void()> afterRename;  // after each rename: an item kept, the rest renamed to be removed
    presetpaths::RemoveStep removeStep; // each removal; presetpaths::removeItem when empty

    bool stopRequested() const;
};

// What keep did.
struct Outcome
{
    KeptItems kept;
    // Where the rest was renamed to be removed, with the claim that followed it; empty when the folder stays set
    // aside (not all could be kept, it could not be read or was not the claimed folder, or a step was stopped).
    juce::File deleting;
    std::shared_ptr<presetpaths::OperationClaim> deletingClaim;
    bool stopped = false;
};

// On the thread: moves what aside (claimed by claim) holds beyond agreed to the same places below keepInto, then
// renames the rest to a ".deleting" sibling of keepInto. The claim goes with the outcome, or is let go when the folder
// stays set aside.
Outcome keep(const juce::File& aside, std::shared_ptr<presetpaths::OperationClaim> claim, const juce::File& keepInto,
             const AgreedContents& agreed, const Steps& steps);

// On the thread: removes deleting (what keep renamed to be removed) with everything in it, then lets its claim go;
// true when nothing of it is left.
bool remove(const juce::File& deleting, std::shared_ptr<presetpaths::OperationClaim> claim, const Steps& steps);
} // namespace setAside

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
