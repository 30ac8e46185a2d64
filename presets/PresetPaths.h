#pragma once

#include "presets/PresetFolderSteps.h"

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <vector>

// Path and name rules of the preset library. Names typed by the user and paths read from archives are outside input:
// JUCE's getChildFile resolves ".." and treats a leading "~" as a home folder, and createLegalFileName keeps ".", ".."
// and "~", so children are built literally here and every path that is written, moved or deleted is checked to lie
// inside its preset root.

namespace presetpaths
{
// Prefix of the temporaries of the file operations; the scanner never enters folders named so.
inline const juce::String temporaryPrefix{".orvane-"};

// Suffixes of the temporaries: a copy being written, an archive being unpacked, a bank set aside while an import
// replaces it, an imported bank waiting for the old one to make room (where two names cannot be swapped in one step),
// a folder moved aside to be deleted.
inline const juce::String writingSuffix{".writing"};
inline const juce::String importingSuffix{".importing"};
inline const juce::String backupSuffix{".backup"};
inline const juce::String incomingSuffix{".incoming"};
inline const juce::String deletingSuffix{".deleting"};
inline const juce::String temporarySuffixes[] = {writingSuffix, importingSuffix, backupSuffix, incomingSuffix,
                                                 deletingSuffix};

// The longest file or folder name the file system takes, in UTF-8 bytes.
constexpr int kMaxNameBytes = 255;

// "\" written as "/": preset-system paths are compared in this form.
juce::String normalise(const juce::String& path);

// The pieces of a path split at "/" and "\", empty pieces dropped.
juce::StringArray split(const juce::String& path);

// Natural order ignoring case (digit runs compare by value): every sorted list of the preset system.
int compareNatural(const juce::String& a, const juce::String& b);

// A typed name trimmed, made a legal file name and trimmed again.
juce::String cleanName(const juce::String& typed);

// The one rule for a single name (file or folder) the library creates or takes from an archive, with a message naming
// `what` ("Preset", "Bank", "Category") and the rule. Refused: names made only of dots ("." and ".." are this folder
// and its parent; the directory iterator never lists longer runs, so such a preset or bank would be invisible), names
// beginning with temporaryPrefix (the scanner skips them and the file operations treat them as their own), and names
// longer than kMaxNameBytes. A leading "~" is fine: paths are built with literalChild, which never expands it.
juce::Result checkName(const juce::String& name, const juce::String& what);

// A typed name: refuses, with a message naming `what`, a name that is empty or blank or holds "/" or "\", whose
// cleaned form is empty or fails checkName, or whose cleaned form begins with "~" (typed names stay clear of the
// shell's home-folder shorthand).
juce::Result checkTypedName(const juce::String& typed, const juce::String& what);

// The child of parent named exactly `name`, or an empty File when the name is not one plain path piece (empty, ".",
// "..", or holding a separator).
juce::File literalChild(const juce::File& parent, const juce::String& name);

// The descendant of parent at the "/"-separated relative path, built piece by piece with literalChild; an empty File
// when any piece is not plain.
juce::File literalDescendant(const juce::File& parent, const juce::String& relativePath);

// True when file lies below root and no folder between them is a symbolic link, so a write there stays inside root.
bool isContainedIn(const juce::File& file, const juce::File& root);

// rename(2) that never replaces what exists at the destination: renameat2 with RENAME_NOREPLACE, or, on a file system
// without it, a look before the rename.
bool renameWithoutReplacing(const juce::File& from, const juce::File& to);

// Why an operation ended at once: moduleThreads::launch could make no thread for it.
inline const juce::String noThreadReason{"no thread could be started"};

// "1 preset", "2 presets": a count and the noun that goes with it.
juce::String countOf(int count, const juce::String& singular, const juce::String& plural);

// "a, b, c and 4 more": the first names of a list and how many follow.
juce::String listFirstNames(const juce::StringArray& names);

// An advisory lock (flock) on an existing folder or file, held on a descriptor of its own from construction to
// destruction: what marks an item an operation works on (a bank being unpacked, set aside, swapped or deleted) for the
// scanner and the operations of every instance on the machine. The lock belongs to the item, not to its name, so it
// follows the item through renames, and the system drops it when its process ends, crashes included. Two claims
// conflict whether they come from two processes or from one (each opens the item afresh). A claim never waits: one
// held elsewhere is reported at once, so the message thread never stalls on another instance's operation.
//
// An operation claims the folder it works on exclusively and each folder around it shared, so that no operation sets
// aside or removes a folder while another works inside it: shared claims of one folder go together, an exclusive one
// goes with none.
//
// Where the file system takes no flock (ENOLCK, EINVAL, EOPNOTSUPP) or the item cannot be opened, nobody can tell
// whether it is in use: the claim is not held and a scanner finding such a temporary treats it as possibly in use
// until nothing has changed it for the stale age.
class OperationClaim
{
public:
    enum class State
    {
        held,          // this claim holds the lock
        heldElsewhere, // another claim, of this process or another, holds it
        unknown,       // no lock can be taken: the file system takes none, or the item cannot be opened
        gone           // nothing, or a link, at the path, or the item moved while it was claimed
    };

    enum class Mode
    {
        exclusive,
        shared
    };

    // Claims the folder or file at existingItem, links never followed.
    explicit OperationClaim(const juce::File& existingItem, Mode mode = Mode::exclusive);
    // Claims existingItem exclusively and, shared, each folder that encloses it from its parent up to, not including,
    // enclosingRoot, outermost first; all are held as long as this claim. The state is the first of them that is
    // heldElsewhere or gone (then none is held), else the item's.
    OperationClaim(const juce::File& existingItem, const juce::File& enclosingRoot);
    ~OperationClaim();

    State getState() const { return state; }
    bool isHeld() const { return state == State::held; }
    // True when the item at path, links never followed, is the one this claim opened (held, or on a file system that
    // takes no lock): what a thread checks before it works on a claimed folder that was renamed meanwhile.
    bool isItemAt(const juce::File& path) const;
    // Where the claimed item lies now, read from its descriptor; fallback when that cannot be told (no item was
    // opened, or it was removed). What a message names once the item may have moved.
    juce::File findItem(const juce::File& fallback) const;
    // The claimed item, opened without following a link; -1 when no item was opened.
    int getDescriptor() const { return descriptor; }

private:
    void claim(const juce::File& existingItem, Mode mode);

    int descriptor = -1;
    State state = State::gone;
    std::vector<std::unique_ptr<OperationClaim>> enclosing;
    JUCE_DECLARE_NON_COPYABLE(OperationClaim)
};

// True when a claim holds the item, whichever process made it (a try without waiting finds it held elsewhere). False
// when the item is free, gone, or cannot be locked at all.
bool isClaimed(const juce::File& item);

// What exchangeItems did.
enum class Exchange
{
    exchanged,
    unsupported, // the kernel or the file system cannot swap two names in one step
    failed
};

// Swaps the items at a and b (files or folders, both existing) in one step, so each name holds one of the two at
// every instant: renameat2 with RENAME_EXCHANGE.
Exchange exchangeItems(const juce::File& a, const juce::File& b);
} // namespace presetpaths

// What a path names once links are resolved: whether it is a regular file (not a pipe, device, socket or
// folder), its size, its modification time in whole seconds since 1970 and the part of it below the second, its inode
// and its status change time. The last three tell one version of a file from another written in the same second at
// the same size (in place, or through a new file renamed over it); the change time, which no program can set back,
// also tells a rewrite whose modification time was restored exactly.
struct PresetFileStatus
{
    bool regular = false;
    juce::int64 sizeBytes = 0;
    juce::int64 modificationSeconds = 0;
    juce::int64 modificationNanoseconds = 0; // 0 to 999999999
    juce::uint64 inode = 0;
    juce::int64 changeTimeNanoseconds = 0; // st_ctim, in nanoseconds since 1970
};
PresetFileStatus examinePresetFile(const juce::File& file);
// The same for the item `name` in the folder whose descriptor is folder.
PresetFileStatus examinePresetFileIn(int folder, const juce::String& name);

// A temporary's name: ".orvane-" + the name of the item it stands for + suffix, and for the second and later ones of
// that name and suffix "-" + a number ("-2", "-3"...). A name may hold any character but "/", so the number goes
// after the suffix, where no original name can put it: the original is recovered exactly from any temporary's name.
struct TemporaryName
{
    juce::String original;
    juce::String suffix; // one of presetpaths::temporarySuffixes; empty when the name is not a temporary's
    int number = 0;      // 1 for the unnumbered name
};

// The parts of name; an empty suffix unless name is exactly the prefix, a non-empty original, a suffix and, when
// numbered, "-" and a number from 2 up written without leading zeros.
TemporaryName parseTemporaryName(const juce::String& name);

// The highest number among the temporaries in folder standing for original with suffix, links included; 0 when there
// is none (or the folder cannot be read).
int findHighestTemporaryNumber(const juce::File& folder, const juce::String& original, const juce::String& suffix);

// The hidden sibling ".orvane-" + the file's name + suffix. When a temporary of that name and suffix exists, the new
// one takes the number after the highest one there, so of several the highest number is the latest. A long name is
// shortened so the sibling's name stays a legal one.
juce::File makeTemporarySibling(const juce::File& file, const juce::String& suffix);

// Makes the temporary sibling makeTemporarySibling names in one exclusive step: create makes the item at the name it
// is given (mkdir, an O_EXCL open, a rename that never replaces) and answers false when it could not. When the name
// was taken meanwhile (another instance picked it too), the next number is tried, so no two operations ever share a
// temporary. The item created; an empty File when create failed for another reason or no number was left.
juce::File createTemporarySibling(const juce::File& file, const juce::String& suffix,
                                  const std::function<bool(const juce::File& temporary)>& create);
