#pragma once

#include "presets/PresetPaths.h"
#include "presets/PresetRecords.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvane
{
// What the user agreed to replace or delete: a folder's contents as the library listed them when it asked (a scan
// signature's items below the folder), or as they lay when a caller without a question asked. At the commit a preset
// file is agreed when the listing held it with the same size, time (to the nanosecond), inode and change time, a folder
// when the listing held it; other files, and items the scanner never lists (names it refuses, excluded folders), go
// with their folder. Everything else came after the question and is kept: erring keeps, never loses.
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
    // only. A sub-folder that cannot be read is kept whole, and so is a temporary that another operation claims: it is
    // that operation's, not the folder's. False when folder itself cannot be read, or once shouldStop answers true or
    // the thread is asked to stop. Links are never followed.
    bool findUnagreed(const presetpaths::FolderDescriptor& folder, std::vector<Item>& unagreed,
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

// Moves each item from below the folder `from` to the same place below the folder `to`, creating folders as needed,
// never through a link. A name taken there gets a number before its extension ("Lead 2.vtp"); a folder that exists
// there takes the items one by one. Stops between items once shouldStop answers true or the thread is asked to stop,
// with all false; afterRename follows each item moved.
KeptItems keepItems(const presetpaths::FolderDescriptor& from, const presetpaths::FolderDescriptor& to,
                    const std::vector<AgreedContents::Item>& items, const std::function<bool()>& shouldStop = {},
                    const std::function<void()>& afterRename = {});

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
// what a crash would. Every step inside the folder works from the claim's descriptor and those of the folders below
// it (PresetFolderSteps.h): whatever another program puts in the place of a folder there is never entered.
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
// renames the rest to a ".deleting" sibling of keepInto. While it moves items into keepInto (made first when missing)
// it claims it, never waiting, so no other operation sets aside the folder it fills; when keepInto is a link or
// another operation holds it, nothing is moved and the folder stays set aside. The claim goes with the outcome, or is
// let go when the folder stays set aside.
Outcome keep(const juce::File& aside, std::shared_ptr<presetpaths::OperationClaim> claim, const juce::File& keepInto,
             const AgreedContents& agreed, const Steps& steps);

// On the thread: removes deleting (what keep renamed to be removed, or a staging folder) with everything in it, then
// lets its claim go: presetpaths::removeHeldItem from the claim's descriptor. True when nothing of it is left.
bool remove(const juce::File& deleting, std::shared_ptr<presetpaths::OperationClaim> claim, const Steps& steps);
} // namespace setAside
} // namespace orvane
