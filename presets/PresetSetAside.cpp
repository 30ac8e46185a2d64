#include "presets/PresetSetAside.h"

#include "processor/ModuleThreads.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace orvane
{
namespace
{
constexpr juce::int64 kMsPerSecond = 1000; // the scan signature's times are whole seconds in milliseconds

bool isPresetName(const juce::String& name)
{
    return name.endsWithIgnoreCase(".vtp") && name.length() > 4;
}

// A name the scanner never lists (made only of dots, a temporary's) or a folder it never enters: it goes with its
// folder.
bool goesWithItsFolder(const juce::String& name, bool isFolder, const juce::StringArray& excludedNames)
{
    return presetpaths::checkName(name, "Item").failed() || (isFolder && excludedNames.contains(name, true));
}

// The names in a folder; false when it cannot be read or is a link (never followed).
bool readNames(const juce::String& path, juce::StringArray& names)
{
    const int descriptor = open(path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    auto* folder = descriptor >= 0 ? fdopendir(descriptor) : nullptr;
    if (folder == nullptr)
    {
        if (descriptor >= 0)
            close(descriptor);
        return false;
    }

    while (const auto* child = readdir(folder))
    {
        const juce::String name(juce::CharPointer_UTF8(child->d_name));
        if (name != "." && name != "..")
            names.add(name);
    }

    closedir(folder);
    return true;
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

// Walks a folder's tree the way the scanner lists it: calls visit for each listable preset (its status, links followed
// as the scanner does) and each folder entered, and other for every other item not going with its folder. A folder is
// entered when enter answers true for it; links to folders never are. The walk ends, answering false, once shouldStop
// answers true or the thread is asked to stop.
struct TreeWalk
{
    const juce::StringArray& excludedNames;
    std::function<void(const juce::String& relative, const PresetFileStatus& status)> preset;
    std::function<bool(const juce::String& relative)> enter;
    std::function<void(const juce::String& relative, bool isFolder)> other;
    std::function<bool()> shouldStop = {};
    mutable bool stopped = false;

    bool walk(const juce::String& path, const juce::String& relative) const
    {
        juce::StringArray names;
        if (!readNames(path, names))
            return false;

        for (const auto& name : names)
        {
            stopped = stopped || (shouldStop && shouldStop()) || moduleThreads::stopRequested();
            if (stopped)
                return false;

            const auto childPath = path + "/" + name;
            const auto childRelative = relative.isEmpty() ? name : relative + "/" + name;
            struct stat info;
            if (lstat(childPath.toRawUTF8(), &info) != 0)
                continue; // gone meanwhile

            const bool isFolder = S_ISDIR(info.st_mode);
            if (goesWithItsFolder(name, isFolder, excludedNames))
                continue;

            if (isFolder)
            {
                if (enter(childRelative) && !walk(childPath, childRelative))
                {
                    if (stopped)
                        return false;
                    other(childRelative, true);
                }
                continue;
            }

            const auto status = isPresetName(name) ? examinePresetFile(juce::File(childPath)) : PresetFileStatus();
            if (status.regular)
                preset(childRelative, status);
        }

        return true;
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
    walk.walk(folder.getFullPathName(), {});
    return {std::move(listed), prefix, excludedFolderNames};
}

bool AgreedContents::findUnagreed(const juce::File& folder, std::vector<Item>& unagreed,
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
    return walk.walk(folder.getFullPathName(), {});
}

namespace
{
// Numbers tried for a kept item whose name is taken ("Lead 2.vtp", "Lead 3.vtp"...).
constexpr int kMaxKeptNameNumber = 1000;

// The presets of a moved item (itself, or those below a folder) by path relative to it; "" for the item itself.
juce::StringArray presetsOf(const juce::File& moved, bool isFolder)
{
    juce::StringArray paths;
    if (!isFolder)
    {
        if (isPresetName(moved.getFileName()))
            paths.add({});
        return paths;
    }

    for (const auto& item :
         juce::RangedDirectoryIterator(moved, true, "*.vtp", juce::File::findFiles, juce::File::FollowSymlinks::no))
        paths.add(item.getFile().getRelativePathFrom(moved).replaceCharacter('\\', '/'));
    return paths;
}

// True when item lies below root, neither root nor any folder between them being a link: a kept item is never moved
// through one, nor out of one.
bool liesPlainlyIn(const juce::File& item, const juce::File& root)
{
    return !root.isSymbolicLink() && presetpaths::isContainedIn(item, root);
}

// What keepItem works with besides the item.
struct KeepContext
{
    const juce::File& fromRoot;
    const juce::File& toRoot;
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

bool keepItem(KeepContext& context, const juce::String& path, bool isFolder)
{
    auto& kept = context.kept;
    const auto from = presetpaths::literalDescendant(context.fromRoot, path);
    const auto to = presetpaths::literalDescendant(context.toRoot, path);
    if (from == juce::File() || to == juce::File() || !liesPlainlyIn(from, context.fromRoot) ||
        !liesPlainlyIn(to, context.toRoot) ||
        (!to.getParentDirectory().isDirectory() && to.getParentDirectory().createDirectory().failed()))
        return false;

    const auto stem = isFolder ? to.getFileName() : to.getFileNameWithoutExtension();
    const auto extension = isFolder ? juce::String() : to.getFileExtension();
    const auto parentPath = path.containsChar('/') ? path.upToLastOccurrenceOf("/", true, false) : juce::String();

    for (int number = 1; number <= kMaxKeptNameNumber; ++number)
    {
        const auto name = number == 1 ? to.getFileName() : stem + " " + juce::String(number) + extension;
        const auto target = presetpaths::literalChild(to.getParentDirectory(), name);

        if (presetpaths::renameWithoutReplacing(from, target))
        {
            ++kept.items;
            for (const auto& inside : presetsOf(target, isFolder))
            {
                kept.presetsFrom.add(inside.isEmpty() ? path : path + "/" + inside);
                kept.presetsTo.add(inside.isEmpty() ? parentPath + name : parentPath + name + "/" + inside);
                ++kept.presets;
                kept.renamed += number > 1 ? 1 : 0;
            }
            if (context.afterRename)
                context.afterRename();
            return true;
        }

        if (!target.exists() && !target.isSymbolicLink())
            return false; // refused for another reason than the name

        // A folder that is there too: the items go into it one by one.
        if (number == 1 && isFolder && target.isDirectory() && !target.isSymbolicLink())
        {
            juce::StringArray names;
            bool allMoved = readNames(from.getFullPathName(), names);
            for (const auto& child : names)
            {
                if (context.stopRequested())
                    return false;
                const auto item = presetpaths::literalChild(from, child);
                allMoved =
                    keepItem(context, path + "/" + child, item.isDirectory() && !item.isSymbolicLink()) && allMoved;
            }
            return allMoved;
        }
    }

    return false;
}
} // namespace

KeptItems keepItems(const juce::File& from, const juce::File& to, const std::vector<AgreedContents::Item>& items,
                    const std::function<bool()>& shouldStop, const std::function<void()>& afterRename)
{
    KeptItems kept;
    KeepContext context{from, to, shouldStop, afterRename, kept};
    for (const auto& item : items)
    {
        if (context.stopRequested())
        {
            kept.all = false;
            break;
        }
        kept.all = keepItem(context, item.path, item.isFolder) && kept.all;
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

    // Only the folder the commit claimed is worked on: whatever took its name meanwhile (a link above all) is not.
    const auto stop = [&steps] { return steps.stopRequested(); };
    std::vector<AgreedContents::Item> unagreed;
    if (claim == nullptr || !claim->isItemAt(aside) || !agreed.findUnagreed(aside, unagreed, stop))
        return staysAside();

    outcome.kept = keepItems(aside, keepInto, unagreed, stop, steps.afterRename);
    if (!outcome.kept.all || steps.stopRequested())
        return staysAside();

    // The claim follows the folder to its new name.
    const auto deleting = makeTemporarySibling(keepInto, presetpaths::deletingSuffix);
    if (!presetpaths::renameWithoutReplacing(aside, deleting))
        return outcome;

    outcome.deleting = deleting;
    outcome.deletingClaim = std::move(claim);
    if (steps.afterRename)
        steps.afterRename();
    return outcome;
}

bool remove(const juce::File& deleting, std::shared_ptr<presetpaths::OperationClaim> claim, const Steps& steps)
{
    const bool removed = presetpaths::removeRecursively(deleting, steps.shouldStop, steps.removeStep);
    claim.reset();
    return removed;
}
} // namespace setAside
} // namespace orvane
