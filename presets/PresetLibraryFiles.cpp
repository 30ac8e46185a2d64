#include "presets/PresetLibrary.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane
{
namespace
{
// rename(2) that never replaces what exists at the destination: renameat2 with RENAME_NOREPLACE, or, on a file system
// without it, a look before the rename.
bool renameWithoutReplacing(const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName(), destination = to.getFullPathName();

    if (::renameat2(AT_FDCWD, source.toRawUTF8(), AT_FDCWD, destination.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;

    return !to.exists() && !to.isSymbolicLink() && std::rename(source.toRawUTF8(), destination.toRawUTF8()) == 0;
}

// A file or folder that no one may remove: immutable or append-only, or a folder that is a mount point (on another
// device than its tree; files are not compared, as union file systems report their lower layer's device for them).
bool isPinned(const juce::File& item, dev_t treeDevice)
{
    const auto path = item.getFullPathName();
    struct stat info;

    if (::lstat(path.toRawUTF8(), &info) != 0)
        return true;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return false;
    if (S_ISDIR(info.st_mode) && info.st_dev != treeDevice)
        return true;

    const auto descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return false; // unknown: the removal itself will tell

    int flags = 0;
    const bool pinned =
        ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    ::close(descriptor);
    return pinned;
}

// Every item of the tree (links not followed) can be removed: each folder can have its entries removed and nothing is
// pinned. A deletion checks this first, so that it does not stop part-way for a reason known beforehand.
bool canDeleteTree(const juce::File& folder)
{
    struct stat info;
    if (!folder.getParentDirectory().hasWriteAccess() || !folder.hasWriteAccess() ||
        ::lstat(folder.getFullPathName().toRawUTF8(), &info) != 0 || isPinned(folder, info.st_dev))
        return false;

    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto item = entry.getFile();
        if (item.isSymbolicLink())
            continue;
        if ((entry.isDirectory() && !item.hasWriteAccess()) || isPinned(item, info.st_dev))
            return false;
    }

    return true;
}

bool isInsideFolder(const juce::File& file, const juce::File& folder)
{
    const auto path = presetpaths::normalise(file.getFullPathName());
    return path.isNotEmpty() && path.startsWith(presetpaths::normalise(folder.getFullPathName()) + "/");
}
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
        if (topCreated != juce::File() && !removeTree(topCreated))
            rescanPresets();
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
        ask("Delete " + kind, juce::String(hasEntries ? "Delete " : "Delete empty ") + lowerKind + " \"" + name + "\"?",
            [weakThis, location, kind](bool confirmed)
            {
                if (!confirmed || weakThis == nullptr)
                    return;

                if (const auto result = weakThis->deletePresetLocation(location, kind); result.failed())
                    weakThis->showBrowserMessage(result.getErrorMessage());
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
    if (!location.isValid())
        return juce::Result::fail("Preset location is not valid");

    if (!location.folder.isDirectory())
        return juce::Result::fail("Preset location does not exist");

    // Only a folder strictly inside an editable root: never the root itself, never through a link.
    if (findEditableRootContaining(location.folder) == nullptr)
        return juce::Result::fail("Preset location cannot be edited");

    const auto keys = collectFavoriteKeysIn(location.folder);
    const auto failure = juce::Result::fail("Could not delete preset location");

    // One rename takes the whole folder out of its place; only then is it removed. When the removal fails, what is
    // left goes back in one rename: the location is either gone or still there, never hidden in a temporary.
    const auto aside = makeTemporarySibling(location.folder, presetpaths::deletingSuffix);

    if (!canDeleteTree(location.folder) || !renameItem(location.folder, aside))
        return failure;

    if (!removeTree(aside))
    {
        // Should this rename fail as well, the rest stays in the temporary, which the scanner never lists.
        renameItem(aside, location.folder);
        rescanPresets();
        return failure;
    }

    forgetPresetsInside(location.folder, keys);
    if (!keys.isEmpty())
        saveFavorites();

    if (kind == "Bank")
        selectedBank.clear();
    selectedCategory.clear();

    rescanPresets();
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

    if (!removeItem(file))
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
        if (!folderExisted && !removeTree(topCreated))
            rescanPresets();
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
    return renameWithoutReplacing(from, to);
}

bool PresetLibrary::removeItem(const juce::File& item)
{
    return item.deleteFile();
}

bool PresetLibrary::createFolder(const juce::File& folder)
{
    return folder.createDirectory().wasOk();
}

bool PresetLibrary::removeTree(const juce::File& folder)
{
    if (folder.isDirectory() && !folder.isSymbolicLink())
    {
        juce::Array<juce::File> children;
        for (const auto& item : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories,
                                                              juce::File::FollowSymlinks::no))
            children.add(item.getFile());
        sortFilesByName(children);

        for (const auto& child : children)
            if (!removeTree(child))
                return false;
    }

    return removeItem(folder);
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
