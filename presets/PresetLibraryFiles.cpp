#include "presets/PresetLibrary.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace orvane
{
namespace
{
const char* const kDeletionThreadName = "Preset Deletion";

// An item that no one may remove, from its status: immutable or append-only, or a folder that is a mount point (on
// another device than its tree; files are not compared, as union file systems report their lower layer's device for
// them). Where the file system does not report the flags with the status, they are asked of the item itself.
bool isPinned(int folder, const char* name, const struct statx& info, dev_t treeDevice)
{
    const bool isFolder = S_ISDIR(info.stx_mode);
    if (!S_ISREG(info.stx_mode) && !isFolder)
        return false;
    if (isFolder && makedev(info.stx_dev_major, info.stx_dev_minor) != treeDevice)
        return true;

    constexpr auto pinnedFlags = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    if ((info.stx_attributes_mask & pinnedFlags) == pinnedFlags)
        return (info.stx_attributes & pinnedFlags) != 0;

    const auto descriptor = ::openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false; // unknown: the removal itself will tell

    int flags = 0;
    const bool pinned =
        ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(descriptor);
    return pinned;
}

// Every entry below the open folder can be removed: each folder below can have its entries removed and nothing is
// pinned. One status call per entry, links never followed; the preset files passed are listed into presetFiles.
bool canDeleteEntries(int folder, const juce::String& path, dev_t treeDevice, juce::Array<juce::File>& presetFiles)
{
    auto* listing = ::fdopendir(::dup(folder));
    if (listing == nullptr)
        return false;

    bool deletable = true;
    while (const auto* entry = ::readdir(listing))
    {
        const auto* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;

        struct statx info
        {
        };
        const auto childPath = path + "/" + juce::String(juce::CharPointer_UTF8(name));
        if (::statx(folder, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0 ||
            isPinned(folder, name, info, treeDevice))
        {
            deletable = false;
            break;
        }

        if (S_ISDIR(info.stx_mode))
        {
            const auto child = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            deletable = child >= 0 && ::faccessat(folder, name, W_OK | X_OK, AT_EACCESS) == 0 &&
                        canDeleteEntries(child, childPath, treeDevice, presetFiles);
            if (child >= 0)
                ::close(child);
            if (!deletable)
                break;
        }
        else if (childPath.endsWithIgnoreCase(".vtp"))
        {
            presetFiles.add(juce::File(childPath));
        }
    }

    ::closedir(listing);
    return deletable;
}

// A deletion checks that the whole tree can go before anything goes, so that it does not stop part-way for a reason
// known beforehand.
bool canDeleteTree(const juce::File& folder, juce::Array<juce::File>& presetFiles)
{
    const auto path = folder.getFullPathName();
    const auto parent =
        ::open(folder.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;

    const auto name = folder.getFileName();
    struct statx info
    {
    };
    const auto descriptor = ::openat(parent, name.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool deletable =
        descriptor >= 0 && ::faccessat(parent, ".", W_OK | X_OK, AT_EACCESS) == 0 &&
        ::faccessat(parent, name.toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0 &&
        ::statx(parent, name.toRawUTF8(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 &&
        !isPinned(parent, name.toRawUTF8(), info, makedev(info.stx_dev_major, info.stx_dev_minor)) &&
        canDeleteEntries(descriptor, path, makedev(info.stx_dev_major, info.stx_dev_minor), presetFiles);

    if (descriptor >= 0)
        ::close(descriptor);
    ::close(parent);
    return deletable;
}

bool isInsideFolder(const juce::File& file, const juce::File& folder)
{
    const auto path = presetpaths::normalise(file.getFullPathName());
    return path.isNotEmpty() && path.startsWith(presetpaths::normalise(folder.getFullPathName()) + "/");
}

// What a check of a tree on a thread of its own found, handed to the message thread.
struct TreeCheck
{
    bool done = false, canDelete = false;
    juce::Array<juce::File> presetFiles;
    std::function<void(const TreeCheck&)> whenDone; // a confirmed deletion waiting for the check
};

} // namespace

void PresetLibrary::showBrowserMessage(const juce::String& message)
{
    setStatusText(message);

    if (messageHandler)
        messageHandler(message);
}

void PresetLibrary::ask(const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer)
{
    if (confirmHandler)
        confirmHandler(title, text, std::move(onAnswer));
    else
        onAnswer(false);
}

juce::Result PresetLibrary::renamePreset(PresetEntry& entry, const juce::String& newName)
{
    if (!entry.editable)
        return juce::Result::fail("Factory presets cannot be renamed");

    if (const auto check = presetpaths::checkTypedName(newName, "Preset"); check.failed())
        return check;

    const auto cleaned = presetpaths::cleanName(newName);
    if (cleaned == entry.name)
        return juce::Result::ok();

    const auto oldFile = entry.file;
    // withFileExtension replaces whatever follows the last dot of the name ("Pad 1.5" becomes "Pad 1.vtp").
    const auto newFile =
        presetpaths::literalChild(oldFile.getParentDirectory(), cleaned).withFileExtension(oldFile.getFileExtension());

    if (newFile.getFileNameWithoutExtension().trim().isEmpty())
        return juce::Result::fail("Preset name cannot be empty");

    if (findEditableRootContaining(oldFile) == nullptr || findEditableRootContaining(newFile) == nullptr)
        return juce::Result::fail("Could not rename preset");

    if (newFile.exists())
        return juce::Result::fail("A preset with this name already exists");

    const auto oldKey = entry.key;
    const bool wasFavorite = favorites.contains(oldKey);
    const bool wasCurrent = oldFile == currentPresetFile;

    if (!renameItem(oldFile, newFile))
        return juce::Result::fail("Could not rename preset");

    entry.file = newFile;
    entry.name = newFile.getFileNameWithoutExtension();
    entry.key = getPresetKey(newFile);

    if (wasCurrent)
        setCurrentPresetFile(newFile);

    if (wasFavorite)
    {
        favorites.removeString(oldKey);
        addFavoriteKey(favorites, entry.key);
        saveFavorites();
    }

    if (hasCompletedScan)
    {
        patchSignatureItem(presetItemPrefix + oldKey, presetItemPrefix + entry.key, newFile);

        const auto parent = newFile.getParentDirectory();
        if (parent.isDirectory())
        {
            const auto folderItem = folderItemPrefix + getPresetKey(parent);
            patchSignatureItem(folderItem, folderItem, parent);
        }
    }

    std::sort(completedScanSignature.begin(), completedScanSignature.end(),
              [](const PresetScanCacheEntry& a, const PresetScanCacheEntry& b)
              { return compareSignatureItems(a, b) < 0; });

    refreshLists();

    if (wasCurrent && onPresetChosen)
        onPresetChosen();

    return juce::Result::ok();
}

juce::Result PresetLibrary::createPresetLocation(const PresetLocation& location, bool failIfExists, bool rescanAfter)
{
    if (!location.isValid())
        return juce::Result::fail("Preset location is not valid");

    if (isPseudoBank(location.bank))
        return juce::Result::fail("Preset location cannot be edited");

    if (location.folder.exists())
        return failIfExists ? juce::Result::fail("Preset location already exists") : juce::Result::ok();

    if (findEditableRootContaining(location.folder) == nullptr)
        return juce::Result::fail("Preset location cannot be edited");

    // Only names being created are checked: a category goes into a bank that exists under whatever name it has.
    const bool bankExists = location.category.isNotEmpty() && location.folder.getParentDirectory().isDirectory();
    if (!bankExists)
        if (const auto check = presetpaths::checkTypedName(location.bank, "Bank"); check.failed())
            return check;

    if (location.category.isNotEmpty())
        if (const auto check = presetpaths::checkTypedName(location.category, "Category"); check.failed())
            return check;

    juce::File topCreated;
    if (!createFolders(location.folder, topCreated))
    {
        // Nothing this call created stays; should removing it fail too, the lists take in what is left.
        removeCreated(topCreated);
        return juce::Result::fail("Could not create preset location");
    }

    if (rescanAfter)
        rescanPresets();

    return juce::Result::ok();
}

juce::Result PresetLibrary::addBank(const juce::String& typedName)
{
    if (const auto check = presetpaths::checkTypedName(typedName, "Bank"); check.failed())
        return check;

    // The typed name is cleaned here: a listed bank of exactly the typed text is not the one being created.
    const auto location = resolvePresetLocation(presetpaths::cleanName(typedName), {});
    const auto result = createPresetLocation(location, true, false);

    if (result.wasOk())
    {
        selectedBank = location.bank;
        selectedCategory.clear();
        rescanPresets();
    }

    return result;
}

juce::Result PresetLibrary::addCategory(const juce::String& bank, const juce::String& typedName)
{
    if (bank.isEmpty() || !isBankEditable(bank))
        return juce::Result::fail("Select an editable bank first");

    if (const auto check = presetpaths::checkTypedName(typedName, "Category"); check.failed())
        return check;

    const auto location = resolvePresetLocation(bank, presetpaths::cleanName(typedName));
    const auto result = createPresetLocation(location, true, false);

    if (result.wasOk())
    {
        selectedCategory = location.category;
        rescanPresets();
    }

    return result;
}

void PresetLibrary::confirmDeletePresetLocation(const PresetLocation& location, const juce::String& kind,
                                                const juce::String& name, bool force)
{
    if (!location.isValid())
        return showBrowserMessage("Preset location is not valid");

    if (!location.folder.isDirectory())
        return showBrowserMessage("Preset location does not exist");

    const bool hasEntries =
        juce::RangedDirectoryIterator(location.folder, false, "*", juce::File::findFilesAndDirectories,
                                      juce::File::FollowSymlinks::no) != juce::RangedDirectoryIterator();
    const auto lowerKind = kind.toLowerCase();
    juce::WeakReference<PresetLibrary> weakThis(this);

    if (!hasEntries || force)
    {
        // The tree is checked on a thread of its own while the question is up; a yes commits once the check is done.
        const auto check = std::make_shared<TreeCheck>();
        launchDetached(kDeletionThreadName,
                       [check, folder = location.folder]
                       {
                           auto found = std::make_shared<TreeCheck>();
                           found->canDelete = canDeleteTree(folder, found->presetFiles);
                           juce::MessageManager::callAsync(
                               [check, found]
                               {
                                   check->canDelete = found->canDelete;
                                   check->presetFiles.swapWith(found->presetFiles);
                                   check->done = true;
                                   if (const auto whenDone = std::exchange(check->whenDone, nullptr))
                                       whenDone(*check);
                               });
                       });

        ask("Delete " + kind, juce::String(hasEntries ? "Delete " : "Delete empty ") + lowerKind + " \"" + name + "\"?",
            [weakThis, location, kind, check](bool confirmed)
            {
                if (!confirmed || weakThis == nullptr)
                    return;

                ++weakThis->deletionsRunning;
                const auto commit = [weakThis, location, kind](const TreeCheck& checked)
                {
                    if (weakThis == nullptr)
                        return;

                    --weakThis->deletionsRunning;
                    const auto result =
                        weakThis->commitDeletion(location, kind, checked.canDelete, checked.presetFiles);
                    if (result.failed())
                        weakThis->showBrowserMessage(result.getErrorMessage());
                };

                if (check->done)
                    commit(*check);
                else
                    check->whenDone = commit;
            });
        return;
    }

    ask(kind + " Not Empty", "This " + lowerKind + " contains presets or folders. Delete it and all contents?",
        [weakThis, location, kind, name](bool confirmed)
        {
            if (confirmed && weakThis != nullptr)
                weakThis->confirmDeletePresetLocation(location, kind, name, true);
        });
}

void PresetLibrary::forgetPresetsInside(const juce::File& folder, const juce::StringArray& keys)
{
    if (isInsideFolder(currentPresetFile, folder))
        setCurrentPresetFile({});

    for (const auto& key : keys)
        favorites.removeString(key);
}

juce::Result PresetLibrary::deletePresetLocation(const PresetLocation& location, const juce::String& kind)
{
    juce::Array<juce::File> presetFiles;
    const bool canDelete = location.isValid() && canDeleteTree(location.folder, presetFiles);
    return commitDeletion(location, kind, canDelete, presetFiles);
}

juce::Result PresetLibrary::commitDeletion(const PresetLocation& location, const juce::String& kind, bool canDelete,
                                           const juce::Array<juce::File>& presetFiles)
{
    if (!location.isValid())
        return juce::Result::fail("Preset location is not valid");

    if (!location.folder.isDirectory())
        return juce::Result::fail("Preset location does not exist");

    // Only a folder strictly inside an editable root: never the root itself, never through a link.
    if (findEditableRootContaining(location.folder) == nullptr)
        return juce::Result::fail("Preset location cannot be edited");

    // The commit: once everything is known to be removable, one rename takes the whole folder out of its place.
    const auto aside = makeTemporarySibling(location.folder, presetpaths::deletingSuffix);
    auto claim = std::make_shared<presetpaths::OperationClaim>(aside);

    if (!canDelete || !renameItem(location.folder, aside))
        return juce::Result::fail("Could not delete preset location");

    const auto keys = favoriteKeysAmong(presetFiles);
    forgetPresetsInside(location.folder, keys);
    if (!keys.isEmpty())
        saveFavorites();

    if (kind == "Bank")
        selectedBank.clear();
    selectedCategory.clear();
    rescanPresets();

    // The removal goes on without the library if need be. What it cannot remove stays hidden in the temporary; the
    // rescan that follows retries it and reports what it still cannot remove.
    ++deletionsRunning;
    juce::WeakReference<PresetLibrary> weakThis(this);
    launchDetached(kDeletionThreadName,
                   [weakThis, aside, claim, step = removeStep]() mutable
                   {
                       const bool removed = presetpaths::removeRecursively(aside, {}, step);
                       claim.reset();
                       juce::MessageManager::callAsync(
                           [weakThis, removed]
                           {
                               if (weakThis == nullptr)
                                   return;
                               --weakThis->deletionsRunning;
                               if (!removed)
                                   weakThis->rescanPresets();
                           });
                   });

    return juce::Result::ok();
}

juce::Result PresetLibrary::deletePresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return juce::Result::fail("Preset file does not exist");

    const auto index = findRootForPath(file);
    if (index >= 0 && !roots.getReference(index).editable)
        return juce::Result::fail("Factory presets cannot be deleted");

    if (findEditableRootContaining(file) == nullptr)
        return juce::Result::fail("Preset file is outside the preset folder");

    const auto key = getPresetKey(file);
    const bool wasFavorite = favorites.contains(key);

    if (!removeStep(file))
        return juce::Result::fail("Could not delete preset");

    if (file == currentPresetFile)
        setCurrentPresetFile({});

    if (wasFavorite)
    {
        favorites.removeString(key);
        saveFavorites();
    }

    rescanPresets();
    return juce::Result::ok();
}

juce::Result PresetLibrary::movePreset(const juce::File& file, const PresetLocation& target)
{
    if (!file.existsAsFile())
        return juce::Result::fail("Preset file does not exist");

    const auto index = findRootForPath(file);
    if (index >= 0 && !roots.getReference(index).editable)
        return juce::Result::fail("Factory presets cannot be moved");

    // The highest folder a failed move would leave behind.
    auto topCreated = target.folder;
    while (topCreated.getParentDirectory() != topCreated && !topCreated.getParentDirectory().exists())
        topCreated = topCreated.getParentDirectory();

    const bool folderExisted = target.folder.exists();
    if (const auto created = createPresetLocation(target, false, false); created.failed())
        return created;

    const auto newFile = presetpaths::literalChild(target.folder, file.getFileName());
    const auto removeCreatedFolder = [&]
    {
        if (!folderExisted)
            removeCreated(topCreated);
    };

    if (newFile == file)
        return juce::Result::ok();

    if (findEditableRootContaining(newFile) == nullptr || findEditableRootContaining(file) == nullptr)
    {
        removeCreatedFolder();
        return juce::Result::fail("Preset location cannot be edited");
    }

    if (newFile.exists())
        return juce::Result::fail("A preset with this name already exists");

    const auto oldKey = getPresetKey(file);
    const bool wasFavorite = favorites.contains(oldKey);

    if (!renameItem(file, newFile))
    {
        removeCreatedFolder();
        return juce::Result::fail("Could not move preset");
    }

    if (file == currentPresetFile)
        setCurrentPresetFile(newFile);

    if (wasFavorite)
    {
        favorites.removeString(oldKey);
        addFavoriteKey(favorites, getPresetKey(newFile));
        saveFavorites();
    }

    rescanPresets();
    return juce::Result::ok();
}

//======================================================================================================================
// File-system steps.

bool PresetLibrary::renameItem(const juce::File& from, const juce::File& to)
{
    return presetpaths::renameWithoutReplacing(from, to);
}

bool PresetLibrary::createFolder(const juce::File& folder)
{
    return folder.createDirectory().wasOk();
}

void PresetLibrary::removeCreated(const juce::File& topCreated)
{
    if (topCreated != juce::File() && !presetpaths::removeRecursively(topCreated, {}, removeStep))
        rescanPresets();
}

bool PresetLibrary::createFolders(const juce::File& folder, juce::File& topCreated)
{
    topCreated = juce::File();

    juce::Array<juce::File> missing;
    for (auto item = folder; !item.exists() && !item.isSymbolicLink() && item.getParentDirectory() != item;
         item = item.getParentDirectory())
        missing.insert(0, item);

    for (const auto& item : missing)
    {
        if (!createFolder(item))
            return false;

        if (topCreated == juce::File())
            topCreated = item;
    }

    return folder.isDirectory();
}
} // namespace orvane
