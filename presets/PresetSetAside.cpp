#include "presets/PresetSetAside.h"

#include "processor/ModuleThreads.h"

#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace orvane
{
namespace
{
using presetpaths::FolderDescriptor;

constexpr juce::int64 kMsPerSecond = 1000; // the scan signature's times are whole seconds in milliseconds

bool isPresetName(const juce::String& name)
{
    return name.endsWithIgnoreCase(".vtp") && name.length() > 4;
}

// A name the scanner never lists (made only of dots, a temporary's) or a folder it never enters: it goes with its
// folder, unless it is a temporary another operation claims (TreeWalk).
bool goesWithItsFolder(const juce::String& name, bool isFolder, const juce::StringArray& excludedNames)
{
    return presetpaths::checkName(name, "Item").failed() || (isFolder && excludedNames.contains(name, true));
}

// What a listing holds below its folder, by relative path.
struct ListingIndex
{
    // What tells one version of a preset from another, as the listing holds it.
    struct Preset
    {
        juce::int64 modificationTime = 0, size = 0, modificationNanoseconds = 0;
        juce::uint64 inode = 0;
        juce::int64 changeTimeNanoseconds = 0;
    };
    std::unordered_map<juce::String, Preset, AgreedContents::StringHash> presets;
    std::unordered_set<juce::String, AgreedContents::StringHash> folders;
};

// Walks a folder's tree the way the scanner lists it: calls preset for each listable preset (its status, a link
// followed as the scanner does) and enter for each folder, which is entered when enter answers true; links to folders
// never are. other hears of every other item that does not go with its folder: a folder that could not be read, and a
// temporary another operation claims. The walk ends, answering false, once shouldStop answers true or the thread is
// asked to stop.
struct TreeWalk
{
    const juce::StringArray& excludedNames;
    std::function<void(const juce::String& relative, const PresetFileStatus& status)> preset;
    std::function<bool(const juce::String& relative)> enter;
    std::function<void(const juce::String& relative, bool isFolder)> other;
    std::function<bool()> shouldStop = {};

    bool walk(const FolderDescriptor& folder) const
    {
        const auto visit = [this](const FolderDescriptor& in, const juce::String& name, const juce::String& relative,
                                  const struct stat& status)
        {
            const bool isFolder = S_ISDIR(status.st_mode);
            if (goesWithItsFolder(name, isFolder, excludedNames))
            {
                // Another operation's temporary is that operation's own: it stays, whatever becomes of the folder.
                if (parseTemporaryName(name).suffix.isNotEmpty() && presetpaths::isClaimedIn(in, name))
                    other(relative, isFolder);
                return false;
            }
            if (isFolder)
                return enter(relative);

            const auto found = isPresetName(name) ? examinePresetFileIn(in.get(), name) : PresetFileStatus();
            if (found.regular)
                preset(relative, found);
            return false;
        };
        return presetpaths::walkTree(folder, visit, shouldStop,
                                     [this](const juce::String& relative) { other(relative, true); });
    }
};
} // namespace

AgreedContents::AgreedContents(juce::Array<PresetScanCacheEntry> listed, juce::String prefix,
                               juce::StringArray excludedFolderNames)
    : listing(std::move(listed))
    , childKeyPrefix(std::move(prefix))
    , excludedNames(std::move(excludedFolderNames))
{
}

AgreedContents AgreedContents::readFolder(const juce::File& folder, const juce::StringArray& excludedFolderNames)
{
    const auto prefix = folder.getFullPathName() + "/";
    juce::Array<PresetScanCacheEntry> listed;
    const TreeWalk walk{excludedFolderNames,
                        [&](const juce::String& relative, const PresetFileStatus& status)
                        {
                            listed.add({"preset:" + prefix + relative, status.modificationSeconds * kMsPerSecond,
                                        status.sizeBytes, status.modificationNanoseconds, status.inode,
                                        status.changeTimeNanoseconds});
                        },
                        [&](const juce::String& relative)
                        {
                            listed.add({"folder:" + prefix + relative, 0, 0});
                            return true;
                        },
                        [](const juce::String&, bool) {}};
    walk.walk(FolderDescriptor::open(folder));
    return {std::move(listed), prefix, excludedFolderNames};
}

bool AgreedContents::findUnagreed(const presetpaths::FolderDescriptor& folder, std::vector<Item>& unagreed,
                                  const std::function<bool()>& shouldStop) const
{
    ListingIndex index;
    const juce::String presetKey = "preset:" + childKeyPrefix, folderKey = "folder:" + childKeyPrefix;
    for (const auto& item : listing)
    {
        if (item.key.startsWith(presetKey))
            index.presets[item.key.substring(presetKey.length())] = {
                item.modificationTime, item.size, item.modificationNanoseconds, item.inode, item.changeTimeNanoseconds};
        else if (item.key.startsWith(folderKey))
            index.folders.insert(item.key.substring(folderKey.length()));
    }

    const TreeWalk walk{excludedNames,
                        [&](const juce::String& relative, const PresetFileStatus& status)
                        {
                            // A preset rewritten in the same second at the same size differs in its time's nanoseconds
                            // (written in place) or its inode (written through a new file); one whose time was set
                            // back, in its change time.
                            const auto found = index.presets.find(relative);
                            if (found == index.presets.end() ||
                                found->second.modificationTime != status.modificationSeconds * kMsPerSecond ||
                                found->second.size != status.sizeBytes ||
                                found->second.modificationNanoseconds != status.modificationNanoseconds ||
                                found->second.inode != status.inode ||
                                found->second.changeTimeNanoseconds != status.changeTimeNanoseconds)
                                unagreed.push_back({relative, false});
                        },
                        [&](const juce::String& relative)
                        {
                            if (index.folders.count(relative) > 0)
                                return true;
                            unagreed.push_back({relative, true});
                            return false;
                        },
                        [&](const juce::String& relative, bool isFolder) {
                            unagreed.push_back({relative, isFolder});
                        },
                        shouldStop};
    return walk.walk(folder);
}

namespace
{
// Numbers tried for a kept item whose name is taken ("Lead 2.vtp", "Lead 3.vtp"...).
constexpr int kMaxKeptNameNumber = 1000;

// The presets of the item `name` in folder (itself, or those below it) by path relative to it; "" for the item itself.
// Another operation's temporary holds none of the saves kept.
juce::StringArray presetsOf(const FolderDescriptor& folder, const juce::String& name, bool isFolder)
{
    juce::StringArray paths;
    if (parseTemporaryName(name).suffix.isNotEmpty())
        return paths;
    if (!isFolder)
    {
        if (isPresetName(name))
            paths.add({});
        return paths;
    }

    presetpaths::walkTree(folder.openChild(name),
                          [&paths](const FolderDescriptor&, const juce::String& child, const juce::String& relative,
                                   const struct stat& status)
                          {
                              if (S_ISDIR(status.st_mode))
                                  return true;
                              if (isPresetName(child))
                                  paths.add(relative);
                              return false;
                          });
    return paths;
}

// What keepItem works with besides the item.
struct KeepContext
{
    const std::function<bool()>& shouldStop;
    const std::function<void()>& afterRename;
    KeptItems& kept;
    bool stopped = false;

    bool stopRequested()
    {
        stopped = stopped || (shouldStop && shouldStop()) || moduleThreads::stopRequested();
        return stopped;
    }
};

// Moves the item at path (relative to the roots), the last piece of which is its name in from, into to.
bool keepItem(KeepContext& context, const FolderDescriptor& from, const FolderDescriptor& to, const juce::String& path,
              bool isFolder)
{
    auto& kept = context.kept;
    const auto name = path.fromLastOccurrenceOf("/", false, false);
    const auto parentPath = path.containsChar('/') ? path.upToLastOccurrenceOf("/", true, false) : juce::String();
    const juce::File named("/" + name); // only to split the name as a file's
    const auto stem = isFolder ? name : named.getFileNameWithoutExtension();
    const auto extension = isFolder ? juce::String() : named.getFileExtension();

    for (int number = 1; number <= kMaxKeptNameNumber; ++number)
    {
        const auto target = number == 1 ? name : stem + " " + juce::String(number) + extension;

        if (presetpaths::renameWithoutReplacing(from, name, to, target))
        {
            ++kept.items;
            for (const auto& inside : presetsOf(to, target, isFolder))
            {
                kept.presetsFrom.add(inside.isEmpty() ? path : path + "/" + inside);
                kept.presetsTo.add(inside.isEmpty() ? parentPath + target : parentPath + target + "/" + inside);
                ++kept.presets;
                kept.renamed += number > 1 ? 1 : 0;
            }
            if (context.afterRename)
                context.afterRename();
            return true;
        }

        struct stat taken = {};
        if (!to.examine(target, taken))
            return false; // refused for another reason than the name

        // A folder that is there too: the items go into it one by one.
        if (number == 1 && isFolder && S_ISDIR(taken.st_mode))
        {
            const auto fromFolder = from.openChild(name);
            const auto toFolder = to.openChild(target);
            juce::StringArray names;
            bool allMoved = toFolder.isValid() && fromFolder.readNames(names);
            for (const auto& child : names)
            {
                if (context.stopRequested())
                    return false;
                struct stat status = {};
                const bool childIsFolder = fromFolder.examine(child, status) && S_ISDIR(status.st_mode);
                allMoved = keepItem(context, fromFolder, toFolder, path + "/" + child, childIsFolder) && allMoved;
            }
            return allMoved;
        }
    }

    return false;
}

// The folders below the folder set aside that the last item was moved from, held from one item to the next: the items
// of one folder are moved from the folder they were found in, whatever takes its name meanwhile.
struct HeldFolders
{
    juce::StringArray pieces;
    std::vector<FolderDescriptor> folders; // folders[i] holds pieces[0] to pieces[i]
};

// Reaches the folder of the item at path below fromRoot (through held), and its place below toRoot (making what is
// missing there), never through a link, then moves it.
bool keepAt(KeepContext& context, HeldFolders& held, const FolderDescriptor& fromRoot, const FolderDescriptor& toRoot,
            const juce::String& path, bool isFolder)
{
    auto pieces = juce::StringArray::fromTokens(path, "/", {});
    if (pieces.isEmpty())
        return false;
    pieces.remove(pieces.size() - 1);

    int common = 0;
    while (common < held.pieces.size() && common < pieces.size() && held.pieces[common] == pieces[common])
        ++common;
    held.pieces.removeRange(common, held.pieces.size());
    held.folders.resize((size_t)common);
    for (int i = common; i < pieces.size(); ++i)
    {
        auto folder = (i == 0 ? fromRoot : held.folders.back()).openChild(pieces[i]);
        if (!folder.isValid())
            return false;
        held.pieces.add(pieces[i]);
        held.folders.push_back(std::move(folder));
    }

    FolderDescriptor toFolder;
    for (int i = 0; i < pieces.size(); ++i)
    {
        toFolder = (i == 0 ? toRoot : toFolder).makeChild(pieces[i]);
        if (!toFolder.isValid())
            return false;
    }

    return keepItem(context, pieces.isEmpty() ? fromRoot : held.folders.back(), pieces.isEmpty() ? toRoot : toFolder,
                    path, isFolder);
}
} // namespace

KeptItems keepItems(const presetpaths::FolderDescriptor& from, const presetpaths::FolderDescriptor& to,
                    const std::vector<AgreedContents::Item>& items, const std::function<bool()>& shouldStop,
                    const std::function<void()>& afterRename)
{
    KeptItems kept;
    KeepContext context{shouldStop, afterRename, kept};
    HeldFolders held;
    for (const auto& item : items)
    {
        if (context.stopRequested())
        {
            kept.all = false;
            break;
        }
        kept.all = keepAt(context, held, from, to, item.path, item.isFolder) && kept.all;
    }
    return kept;
}

juce::String describeKept(const KeptItems& kept, const juce::String& kind, const juce::String& during,
                          const juce::String& holder)
{
    if (kept.presets == 0)
        return {};

    auto text = "Kept " + presetpaths::countOf(kept.presets, "preset", "presets") + " saved into the " + kind +
                " during " + during;
    if (kept.renamed > 0)
        text << " (" << kept.renamed << " renamed: " << holder << " " << (kept.renamed == 1 ? "its" : "their")
             << " name)";
    return text;
}

//======================================================================================================================
// The thread side of a delete or a replace.

namespace setAside
{
bool Steps::stopRequested() const
{
    return (shouldStop && shouldStop()) || moduleThreads::stopRequested();
}

Outcome keep(const juce::File& aside, std::shared_ptr<presetpaths::OperationClaim> claim, const juce::File& keepInto,
             const AgreedContents& agreed, const Steps& steps)
{
    Outcome outcome;
    const auto staysAside = [&outcome, &steps]
    {
        outcome.kept.all = false;
        outcome.stopped = steps.stopRequested();
        return outcome;
    };

    // Only the folder the commit claimed is worked on, from the claim's descriptor: whatever took its name meanwhile
    // (a link above all) is not.
    const auto stop = [&steps] { return steps.stopRequested(); };
    if (claim == nullptr || !claim->isItemAt(aside))
        return staysAside();
    const auto folder = FolderDescriptor::duplicate(claim->getDescriptor());
    std::vector<AgreedContents::Item> unagreed;
    if (!folder.isValid() || !agreed.findUnagreed(folder, unagreed, stop))
        return staysAside();

    if (!unagreed.empty())
    {
        // Opened once by path, as it lies outside the folder set aside, and claimed while it is filled.
        FolderDescriptor::open(keepInto.getParentDirectory()).makeChild(keepInto.getFileName());
        const presetpaths::OperationClaim intoClaim(keepInto);
        const auto into = FolderDescriptor::duplicate(intoClaim.getDescriptor());
        if (!into.isValid())
            return staysAside();
        outcome.kept = keepItems(folder, into, unagreed, stop, steps.afterRename);
    }
    if (!outcome.kept.all || steps.stopRequested())
        return staysAside();

    // The claim follows the folder to its new name, which it takes only while its name still leads to it.
    const auto asideParent = FolderDescriptor::open(aside.getParentDirectory());
    if (!asideParent.holdsAt(aside.getFileName(), claim->getDescriptor()))
        return outcome;

    const auto deleting = createTemporarySibling(
        keepInto, presetpaths::deletingSuffix,
        [&](const juce::File& candidate)
        {
            const auto into = FolderDescriptor::open(candidate.getParentDirectory());
            return presetpaths::renameWithoutReplacing(asideParent, aside.getFileName(), into, candidate.getFileName());
        });
    if (deleting == juce::File())
        return outcome;

    outcome.deleting = deleting;
    outcome.deletingClaim = std::move(claim);
    if (steps.afterRename)
        steps.afterRename();
    return outcome;
}

bool remove(const juce::File& deleting, std::shared_ptr<presetpaths::OperationClaim> claim, const Steps& steps)
{
    const bool removed = presetpaths::removeHeldItem(deleting, claim != nullptr ? claim->getDescriptor() : -1,
                                                     steps.shouldStop, steps.removeStep);
    claim.reset();
    return removed;
}
} // namespace setAside
} // namespace orvane
