#pragma once

#include <JuceHeader.h>

#include <functional>
#include <sys/stat.h>

// Walks, moves and removals that work from the descriptor of the folder an item is in, never from a whole path: a
// folder held open stays the same folder however it is renamed, and every level below it is opened without following
// a link. A folder that another program swaps for a link at any depth is then never entered: it is removed or
// skipped as the link it now is. Paths travel along only to be shown.

namespace presetpaths
{
// A folder held open by its descriptor (O_DIRECTORY | O_NOFOLLOW) from construction to destruction.
class FolderDescriptor
{
public:
    FolderDescriptor() = default;
    ~FolderDescriptor();
    FolderDescriptor(FolderDescriptor&& other) noexcept;
    FolderDescriptor& operator=(FolderDescriptor&& other) noexcept;

    // The folder at path; not valid when it is no folder, the last part of the path being a link included. For
    // folders outside the trees worked on: every part of the path is looked up as it is at this instant.
    static FolderDescriptor open(const juce::File& folder);
    // A descriptor of its own for the folder another descriptor holds (a claim's); not valid when it holds no folder.
    static FolderDescriptor duplicate(int descriptor);

    bool isValid() const { return descriptor >= 0; }
    int get() const { return descriptor; }

    // The folder `name` in this one, never through a link; not valid when it is no folder.
    FolderDescriptor openChild(const juce::String& name) const;
    // openChild, the folder first made when nothing has its name.
    FolderDescriptor makeChild(const juce::String& name) const;
    // The names in the folder, "." and ".." left out; false when it cannot be read.
    bool readNames(juce::StringArray& names) const;
    // The status of the item `name` in this folder, a link not followed; false when it cannot be examined (errno
    // says why).
    bool examine(const juce::String& name, struct stat& status) const;
    // True when the item `name` in this folder, a link not followed, is the one other holds open.
    bool holdsAt(const juce::String& name, int other) const;

private:
    explicit FolderDescriptor(int opened)
        : descriptor(opened)
    {
    }

    int descriptor = -1;
    JUCE_DECLARE_NON_COPYABLE(FolderDescriptor)
};

// One removal: the item `name` in the folder whose descriptor is `folder`. path is only where it was found, to be
// shown and matched by tests; the removal never goes through it.
struct FolderItem
{
    int folder = -1;
    juce::String name;
    juce::File path;
    bool isFolder = false;
};

// Removes one file, link or empty folder; true when it is gone, also when it was gone already (another instance
// tidying the same leftover may have removed it). A folder that is no folder any more by the time it is removed
// (swapped for a link) is unlinked as the link it now is.
bool removeItem(const FolderItem& item);

// Each removal of the steps below; removeItem when empty.
using RemoveStep = std::function<bool(const FolderItem& item)>;

// Removes everything in folder (found at path), deepest first. Links are removed, never followed, nor is a folder
// listed through one; names made only of dots are removed too. Goes on past what it cannot remove, so as little as
// possible is left, and stops early once shouldStop answers true or its thread is asked to stop. True when it is
// empty.
bool removeContents(const FolderDescriptor& folder, const juce::File& path,
                    const std::function<bool()>& shouldStop = {}, const RemoveStep& removeStep = {});

// Removes the item `name` in parent (found at path) with everything in it, as removeContents does; true when nothing
// of it is left.
bool removeRecursively(const FolderDescriptor& parent, const juce::String& name, const juce::File& path,
                       const std::function<bool()>& shouldStop = {}, const RemoveStep& removeStep = {});

// The same for the item at a path outside the trees an operation sets aside: its parent is opened by path.
bool removeRecursively(const juce::File& item, const std::function<bool()>& shouldStop = {},
                       const RemoveStep& removeStep = {});

// Removes the item that held (a claim's descriptor, -1 when none) holds open, last found at item: a folder is emptied
// from its descriptor, wherever it lies now; then what has item's name goes when it is that item or a link, never
// followed, and is left when something else took the name. Without a descriptor, the item at item's name is removed.
// True when nothing of it is left there.
bool removeHeldItem(const juce::File& item, int held, const std::function<bool()>& shouldStop = {},
                    const RemoveStep& removeStep = {});

// renameat2 with RENAME_NOREPLACE between two held folders, or, on a file system without it, a look before the
// rename; errno is EEXIST when the name was taken.
bool renameWithoutReplacing(const FolderDescriptor& fromFolder, const juce::String& fromName,
                            const FolderDescriptor& toFolder, const juce::String& toName);

// True when an operation's claim, of this process or another, holds the item `name` in folder: isClaimed from a held
// folder.
bool isClaimedIn(const FolderDescriptor& folder, const juce::String& name);

// What a walk calls for each item below its folder: the folder the item is in, its name, its "/"-separated path
// relative to where the walk began and its status (a link not followed). For a folder, whether to enter it.
using WalkVisit = std::function<bool(const FolderDescriptor& folder, const juce::String& name,
                                     const juce::String& relative, const struct stat& status)>;

// Walks the tree below folder depth first, entering (never through a link) each folder visit answers true for;
// cannotEnter, when given, hears of those that could not be opened or read. False when folder itself cannot be read,
// or once shouldStop (asked before each item) answers true or the thread is asked to stop.
bool walkTree(const FolderDescriptor& folder, const WalkVisit& visit, const std::function<bool()>& shouldStop = {},
              const std::function<void(const juce::String& relative)>& cannotEnter = {});
} // namespace presetpaths
