#include "presets/PresetLibrary.h"

#include <algorithm>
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
const char* const kDeletionFailedMessage = "Could not delete preset location";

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

// The item `name` of the open folder parent (AT_FDCWD for a full path) can be removed with everything below it: no
// item is pinned and each folder can have its entries removed. One status call per item, links never followed; the
// preset files passed are listed into presetFiles. A check its thread is asked to stop ends, answering false.
bool canRemoveItem(int parent, const char* name, const juce::String& path, dev_t treeDevice,
                   juce::Array<juce::File>& presetFiles)
{
    // An item gone since its folder was listed (a save's temporary renamed into place) stops nothing.
    struct statx info = {};
    if (::statx(parent, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0)
        return errno == ENOENT;
    if (isPinned(parent, name, info, treeDevice))
        return false;

    if (!S_ISDIR(info.stx_mode))
    {
        if (path.endsWithIgnoreCase(".vtp"))
            presetFiles.add(juce::File(path));
        return true;
    }

    const auto folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    auto* listing = folder >= 0 ? ::fdopendir(folder) : nullptr;
    bool removable = listing != nullptr && ::faccessat(parent, name, W_OK | X_OK, AT_EACCESS) == 0;

    while (removable)
    {
        if (moduleThreads::stopRequested())
        {
            removable = false;
            break;
        }

        const auto* entry = ::readdir(listing);
        if (entry == nullptr)
            break;

        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removable =
                canRemoveItem(folder, entry->d_name, path + "/" + juce::String(juce::CharPointer_UTF8(entry->d_name)),
                              treeDevice, presetFiles);
    }

    if (listing != nullptr)
        ::closedir(listing);
    else if (folder >= 0)
        ::close(folder);
    return removable;
}

// A deletion checks that the whole tree can go before anything goes, so that it does not stop part-way for a reason
// known beforehand.
bool canDeleteTree(const juce::File& folder, juce::Array<juce::File>& presetFiles)
{
    const auto path = folder.getFullPathName();
    const auto parentPath = folder.getParentDirectory().getFullPathName();
    struct statx info = {};

    return ::faccessat(AT_FDCWD, parentPath.toRawUTF8(), W_OK | X_OK, AT_EACCESS) == 0 &&
           ::statx(AT_FDCWD, path.toRawUTF8(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) == 0 && S_ISDIR(info.stx_mode) &&
           canRemoveItem(AT_FDCWD, path.toRawUTF8(), path, makedev(info.stx_dev_major, info.stx_dev_minor),
                         presetFiles);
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
    const bool wasCurrent = oldFile == currentPresetFile;

    if (!renameItem(oldFile, newFile))
        return juce::Result::fail("Could not rename preset");

    entry.file = newFile;
    entry.name = newFile.getFileNameWithoutExtension();
    entry.key = roots.getPresetKey(newFile);

    if (wasCurrent)
        setCurrentPresetFile(newFile);

    replaceFavorites({oldKey}, entry.key);
    patchSignature(oldKey, newFile);
    refreshLists();

    if (wasCurrent && onPresetChosen)
        onPresetChosen();

    return juce::Result::ok();
}

juce::Result PresetLibrary::createPresetLocation(const PresetLocation& location, bool failIfExists,
                                                 juce::Array<juce::File>* created)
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

    juce::Array<juce::File> made;
    if (!createFolders(location.folder, made))
    {
        // Nothing this call created stays; should removing it fail too, the lists take in what is left.
        removeCreated(made);
        return juce::Result::fail("Could not create preset location");
    }

    if (created != nullptr)
        *created = made;

    return juce::Result::ok();
}

juce::Result PresetLibrary::addBank(const juce::String& typedName)
{
    if (const auto check = presetpaths::checkTypedName(typedName, "Bank"); check.failed())
        return check;

    // The typed name is cleaned here: a listed bank of exactly the typed text is not the one being created.
    const auto location = resolvePresetLocation(presetpaths::cleanName(typedName), {});
    const auto result = createPresetLocation(location, true);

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
    const auto result = createPresetLocation(location, true);

    if (result.wasOk())
    {
        selectedCategory = location.category;
        rescanPresets();
    }

    return result;
}

juce::String PresetLibrary::childKeyPrefixOf(const juce::File& folder) const
{
    // A folder lying directly in a root is keyed by its full path, its children by their relative one.
    return roots.getPresetKey(presetpaths::literalChild(folder, "x")).dropLastCharacters(1);
}

juce::StringArray PresetLibrary::getExcludedFolderNames() const
{
    auto names = excludedFolderNames;
    names.trim();
    names.removeEmptyStrings();
    return names;
}

AgreedContents PresetLibrary::listedContentsOf(const juce::File& folder) const
{
    return {completedScanSignature, childKeyPrefixOf(folder), getExcludedFolderNames()};
}

void PresetLibrary::confirmDeletePresetLocation(const PresetLocation& location, const juce::String& kind,
                                                const juce::String& name, bool force)
{
    if (!location.isValid())
        return showBrowserMessage("Preset location is not valid");

    // A link is never deleted through, nor asked about.
    if (location.folder.isSymbolicLink())
        return showBrowserMessage(describeLinkRefusal(kind, name, "deleted"));

    if (!location.folder.isDirectory())
        return showBrowserMessage("Preset location does not exist");

    const bool hasEntries =
        juce::RangedDirectoryIterator(location.folder, false, "*", juce::File::findFilesAndDirectories,
                                      juce::File::FollowSymlinks::no) != juce::RangedDirectoryIterator();
    const auto lowerKind = kind.toLowerCase();
    juce::WeakReference<PresetLibrary> weakThis(this);

    if (!hasEntries || force)
    {
        // What the lists show of the folder as the question is asked is what the user agrees to delete.
        ask("Delete " + kind, juce::String(hasEntries ? "Delete " : "Delete empty ") + lowerKind + " \"" + name + "\"?",
            [weakThis, location, kind, agreed = listedContentsOf(location.folder)](bool confirmed) mutable
            {
                if (confirmed && weakThis != nullptr)
                    weakThis->startDeletion(location, kind, std::move(agreed));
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

// A deletion's state, shared between the library and the threads that check and remove its folder; each thread holds
// it until it ends, so the library may go at any moment. The threads publish by release stores of state, which the
// library's timer reads on the message thread.
struct PresetLibrary::Deletion
{
    enum State
    {
        checking,
        checked,
        keeping, // what came after the question goes back
        removing,
        ended
    };

    PresetLocation location;
    juce::String kind;
    AgreedContents agreed;
    setAside::Steps steps;

    // Written by the checking thread before it publishes checked.
    bool canDelete = false;
    juce::Array<juce::File> presetFiles;

    // Set on the message thread at the commit, before the removal's thread starts, which then owns the claim.
    juce::File aside;
    std::shared_ptr<presetpaths::OperationClaim> claim;
    juce::StringArray forgottenStars;
    bool listsUpdated = false; // message thread

    // Written by the removal's thread before it publishes ended.
    KeptItems kept;
    juce::File keptAt;    // where the folder stays set aside, when it could not all go
    bool stopped = false; // the module's threads were asked to stop before the folder could go
    bool removed = false;

    std::atomic<int> state{checking};
};

juce::String PresetLibrary::describeLinkRefusal(const juce::String& kind, const juce::String& name,
                                                const juce::String& verb)
{
    return kind + " \"" + name + "\" is a link to another folder and cannot be " + verb;
}

juce::Result PresetLibrary::claimToSetAside(const juce::File& folder, const juce::String& kind,
                                            const juce::String& name, const juce::String& failure,
                                            const juce::String& verb,
                                            std::shared_ptr<presetpaths::OperationClaim>& claim) const
{
    using presetpaths::OperationClaim;
    if (folder.isSymbolicLink())
        return juce::Result::fail(describeLinkRefusal(kind, name, verb));

    // The folders around it are claimed too, shared: no operation sets aside a bank while one of its categories is
    // being deleted, nor a category while its bank is.
    const auto* root = findEditableRootContaining(folder);
    claim = std::make_shared<OperationClaim>(folder, root != nullptr ? root->folder : folder.getParentDirectory());
    switch (claim->getState())
    {
        case OperationClaim::State::heldElsewhere:
            return juce::Result::fail(failure + ": another window is changing this " + kind.toLowerCase() +
                                      "; try again when it is done");
        case OperationClaim::State::gone:
            // A link put in the folder's place since the look above is not claimed either.
            return juce::Result::fail(folder.isSymbolicLink() ? describeLinkRefusal(kind, name, verb) : failure);
        case OperationClaim::State::held:
        case OperationClaim::State::unknown:
            break;
    }
    return juce::Result::ok();
}

void PresetLibrary::startDeletion(const PresetLocation& location, const juce::String& kind, AgreedContents agreed)
{
    auto job = std::make_shared<Deletion>();
    job->location = location;
    job->kind = kind;
    job->agreed = std::move(agreed);
    job->steps.removeStep = removeStep;
    job->steps.afterRename = afterDeletionRename;

    // The tree is checked off the message thread: it may hold thousands of items.
    if (!moduleThreads::launch(kDeletionThreadName,
                               [job]
                               {
                                   job->canDelete = canDeleteTree(job->location.folder, job->presetFiles);
                                   job->state.store(Deletion::checked, std::memory_order_release);
                               }))
        return showBrowserMessage(juce::String(kDeletionFailedMessage) + ": " + presetpaths::noThreadReason);

    deletions.push_back(job);
    startPolling();
}

void PresetLibrary::pollDeletions()
{
    for (const auto& job : std::vector<std::shared_ptr<Deletion>>(deletions))
    {
        const auto state = job->state.load(std::memory_order_acquire);
        bool done = state == Deletion::ended;

        if (state == Deletion::checked)
        {
            const auto result = commitDeletion(job);
            done = result.failed();
            if (done)
                showBrowserMessage(result.getErrorMessage());
        }

        // The lists follow once what came after the question is back, so the scan sees it in place.
        if (state >= Deletion::removing && !job->listsUpdated)
        {
            job->listsUpdated = true;
            rescanPresets();
        }
        if (state == Deletion::ended)
            reportDeletion(*job);
        if (done)
            deletions.erase(std::find(deletions.begin(), deletions.end(), job));
    }
}

void PresetLibrary::reportDeletion(const Deletion& job)
{
    const auto prefix = childKeyPrefixOf(job.location.folder);
    bool starred = false;
    for (int i = 0; i < job.kept.presetsFrom.size(); ++i)
    {
        if (job.forgottenStars.contains(prefix + job.kept.presetsFrom[i]))
        {
            addFavoriteKey(favorites, prefix + job.kept.presetsTo[i]);
            starred = true;
        }
    }
    if (starred)
        saveFavorites();

    // A stopped deletion left what a crash would: the scan that followed its end says what became of it.
    if (job.stopped)
        return;

    const auto lowerKind = job.kind.toLowerCase();
    if (job.keptAt != juce::File() && !job.kept.all)
        showBrowserMessage("Could not move back all that was saved into the " + lowerKind +
                           " during the deletion: it is kept at " + job.keptAt.getFullPathName());
    else if (job.keptAt != juce::File())
        showBrowserMessage(kDeletionFailedMessage);
    else if (const auto kept = describeKept(job.kept, lowerKind, "the deletion", "another save holds");
             kept.isNotEmpty())
        showBrowserMessage(kept);

    // The scan that followed the keeping may have run before the removal ended: it retries what the removal left.
    if (!job.removed && job.keptAt == juce::File())
        rescanPresets();
}

void PresetLibrary::forgetPresetsInside(const juce::File& folder, const juce::StringArray& keys)
{
    if (currentPresetFile.isAChildOf(folder))
        setCurrentPresetFile({});

    for (const auto& key : keys)
        favorites.removeString(key);
}

juce::Result PresetLibrary::deletePresetLocation(const PresetLocation& location, const juce::String& kind)
{
    auto job = std::make_shared<Deletion>();
    job->location = location;
    job->kind = kind;
    job->steps.removeStep = removeStep;
    job->steps.afterRename = afterDeletionRename;
    job->canDelete = location.isValid() && canDeleteTree(location.folder, job->presetFiles);
    // Without a question, what the folder holds when called is what is deleted.
    if (job->canDelete)
        job->agreed = AgreedContents::readFolder(location.folder, getExcludedFolderNames());
    return commitDeletion(job);
}

juce::Result PresetLibrary::commitDeletion(const std::shared_ptr<Deletion>& job)
{
    const auto& location = job->location;
    const auto name = location.category.isEmpty() ? location.bank : location.category;
    if (!location.isValid())
        return juce::Result::fail("Preset location is not valid");

    if (location.folder.isSymbolicLink())
        return juce::Result::fail(describeLinkRefusal(job->kind, name, "deleted"));

    if (!location.folder.isDirectory())
        return juce::Result::fail("Preset location does not exist");

    // Only a folder strictly inside an editable root: never the root itself, never through a link.
    if (findEditableRootContaining(location.folder) == nullptr)
        return juce::Result::fail("Preset location cannot be edited");

    if (!job->canDelete)
        return juce::Result::fail(kDeletionFailedMessage);

    // The commit: once everything is known to be removable, one rename sets the whole folder aside under a backup's
    // name, which takes it out of the lists and the disk's place. The claim, taken on the folder before it moves,
    // follows it, so no scanner of any instance touches it meanwhile; a folder another operation holds is left to it.
    std::shared_ptr<presetpaths::OperationClaim> claim;
    if (const auto claimed =
            claimToSetAside(location.folder, job->kind, name, kDeletionFailedMessage, "deleted", claim);
        claimed.failed())
        return claimed;

    const auto aside =
        createTemporarySibling(location.folder, presetpaths::backupSuffix,
                               [&](const juce::File& name) { return renameItem(location.folder, name); });
    if (aside == juce::File())
        return juce::Result::fail(kDeletionFailedMessage);

    job->aside = aside;
    job->claim = std::move(claim);
    job->state.store(Deletion::keeping, std::memory_order_relaxed);

    // What came after the question goes back under the folder's name and the rest is removed, on a thread of its own
    // that goes on without the library if need be; the rescan that follows the keeping retries what it leaves.
    if (!moduleThreads::launch(kDeletionThreadName,
                               [job]
                               {
                                   finishDeletion(*job);
                                   job->state.store(Deletion::ended, std::memory_order_release);
                               }))
    {
        // Nothing hidden stays behind: the folder goes back under its name.
        job->claim.reset();
        if (renameItem(aside, location.folder))
            return juce::Result::fail(juce::String(kDeletionFailedMessage) + ": " + presetpaths::noThreadReason);
        return juce::Result::fail(juce::String(kDeletionFailedMessage) + ": " + presetpaths::noThreadReason +
                                  "; it is kept at " + aside.getFullPathName());
    }

    job->forgottenStars = favoriteKeysAmong(job->presetFiles);
    forgetPresetsInside(location.folder, job->forgottenStars);
    if (!job->forgottenStars.isEmpty())
        saveFavorites();

    if (job->kind == "Bank")
        selectedBank.clear();
    selectedCategory.clear();

    if (std::find(deletions.begin(), deletions.end(), job) == deletions.end())
        deletions.push_back(job);
    startPolling();
    return juce::Result::ok();
}

void PresetLibrary::finishDeletion(Deletion& job)
{
    // The claim follows the folder: where it stays, should it stay set aside, is read from it.
    auto claim = job.claim;
    auto outcome = setAside::keep(job.aside, std::move(job.claim), job.location.folder, job.agreed, job.steps);
    job.kept = outcome.kept;
    if (outcome.deleting == juce::File())
    {
        job.keptAt = claim != nullptr ? claim->findItem(job.aside) : job.aside;
        job.stopped = outcome.stopped;
        return;
    }
    claim.reset();

    job.state.store(Deletion::removing, std::memory_order_release);
    job.removed = setAside::remove(outcome.deleting, std::move(outcome.deletingClaim), job.steps);
}

juce::Result PresetLibrary::deletePresetFile(const juce::File& file)
{
    if (!file.existsAsFile())
        return juce::Result::fail("Preset file does not exist");

    if (const auto* root = roots.findRoot(file); root != nullptr && !root->editable)
        return juce::Result::fail("Factory presets cannot be deleted");

    if (findEditableRootContaining(file) == nullptr)
        return juce::Result::fail("Preset file is outside the preset folder");

    if (!removeStep({presetpaths::FolderDescriptor::open(file.getParentDirectory()).get(), file.getFileName(), file}))
        return juce::Result::fail("Could not delete preset");

    if (file == currentPresetFile)
        setCurrentPresetFile({});

    replaceFavorites({roots.getPresetKey(file)}, {});

    rescanPresets();
    return juce::Result::ok();
}

juce::Result PresetLibrary::movePreset(const juce::File& file, const PresetLocation& target)
{
    if (!file.existsAsFile())
        return juce::Result::fail("Preset file does not exist");

    if (const auto* root = roots.findRoot(file); root != nullptr && !root->editable)
        return juce::Result::fail("Factory presets cannot be moved");

    // The folders a failed move would leave behind are removed.
    juce::Array<juce::File> created;
    if (const auto located = createPresetLocation(target, false, &created); located.failed())
        return located;

    const auto fail = [&](const char* message)
    {
        removeCreated(created);
        return juce::Result::fail(message);
    };
    const auto newFile = presetpaths::literalChild(target.folder, file.getFileName());
    if (newFile == file)
        return juce::Result::ok();

    if (findEditableRootContaining(newFile) == nullptr || findEditableRootContaining(file) == nullptr)
        return fail("Preset location cannot be edited");

    if (newFile.exists())
        return fail("A preset with this name already exists");

    if (!renameItem(file, newFile))
        return fail("Could not move preset");

    if (file == currentPresetFile)
        setCurrentPresetFile(newFile);

    replaceFavorites({roots.getPresetKey(file)}, roots.getPresetKey(newFile));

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
    return ::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0;
}

void PresetLibrary::removeCreated(const juce::Array<juce::File>& created)
{
    // Deepest first, and only while empty (rmdir never removes more): what another operation put into a folder
    // meanwhile (a preset a delete's keep step moved back, a save) stays, with the folders above it.
    for (int i = created.size(); --i >= 0;)
    {
        if (::rmdir(created.getReference(i).getFullPathName().toRawUTF8()) != 0 && errno != ENOENT)
        {
            rescanPresets();
            return;
        }
    }
}

bool PresetLibrary::createFolders(const juce::File& folder, juce::Array<juce::File>& created)
{
    juce::Array<juce::File> missing;
    for (auto item = folder; !item.exists() && !item.isSymbolicLink() && item.getParentDirectory() != item;
         item = item.getParentDirectory())
        missing.insert(0, item);

    for (const auto& item : missing)
    {
        if (createFolder(item))
            created.add(item);
        else if (!item.isDirectory() || item.isSymbolicLink())
            return false; // a folder made meanwhile by someone else is used, never recorded as made here
    }

    return folder.isDirectory();
}
} // namespace orvane
