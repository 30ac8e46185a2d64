#include "presets/PresetLibrary.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <sys/stat.h>

namespace orvane
{
namespace
{
const char* const kPresetExtension = ".vtp";
const char* const kScannerThreadName = "Preset Scanner";
constexpr juce::int64 kMillisecondsPerSecond = 1000;

// A preset's signature item, from the status the scanner lists it by.
PresetScanCacheEntry makePresetSignatureItem(const juce::String& key, const PresetFileStatus& status)
{
    return {key,
            status.modificationSeconds * kMillisecondsPerSecond,
            status.sizeBytes,
            status.modificationNanoseconds,
            status.inode,
            status.changeTimeNanoseconds};
}

PresetScanCacheEntry makeFolderSignatureItem(const juce::String& key, const juce::File& folder)
{
    const auto seconds = folder.getLastModificationTime().toMilliseconds() / kMillisecondsPerSecond;
    return {key, seconds * kMillisecondsPerSecond, folder.getSize()};
}

// A signature in one order, whether built by a scan or patched after an edit, so the two compare equal.
void sortSignature(juce::Array<PresetScanCacheEntry>& signature)
{
    std::sort(signature.begin(), signature.end(),
              [](const PresetScanCacheEntry& a, const PresetScanCacheEntry& b)
              { return PresetLibrary::compareSignatureItems(a, b) < 0; });
}

//======================================================================================================================
// The scanner's rules for temporaries (see TemporaryName).

int tidyingRankOf(const TemporaryName& name)
{
    return name.suffix == presetpaths::backupSuffix ? 0 : name.suffix == presetpaths::incomingSuffix ? 1 : 2;
}

// The order temporaries are tidied in: backups, then imported banks waiting for their name, then the rest; of one kind
// the higher numbers (the later ones of a name) first.
bool tidiesBefore(const juce::File& a, const juce::File& b)
{
    const auto first = parseTemporaryName(a.getFileName()), second = parseTemporaryName(b.getFileName());
    const auto firstRank = tidyingRankOf(first), secondRank = tidyingRankOf(second);
    return firstRank != secondRank ? firstRank < secondRank : first.number > second.number;
}

// The latest change (status or contents, seconds since 1970) of the item held open by descriptor and everything below
// it, walked from the descriptor, links not followed; -1 when the item cannot be examined or shouldStop ended the walk.
std::time_t latestChangeBelow(int descriptor, const std::function<bool()>& shouldStop)
{
    struct stat info = {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
        return -1;

    auto latest = std::max(info.st_ctime, info.st_mtime);
    if (S_ISDIR(info.st_mode) &&
        !presetpaths::walkTree(
            presetpaths::FolderDescriptor::duplicate(descriptor),
            [&latest](const presetpaths::FolderDescriptor&, const juce::String&, const juce::String&,
                      const struct stat& status)
            {
                latest = std::max({latest, status.st_ctime, status.st_mtime});
                return true;
            },
            shouldStop) &&
        shouldStop())
        return -1;

    return latest;
}

thread_local const std::atomic<bool>* currentScanStop = nullptr;
} // namespace

//======================================================================================================================
// Scan job.

// What a walk of the roots finds, each list in path order.
struct PresetScanJob::Walk
{
    struct Preset
    {
        juce::File file;
        PresetFileStatus status;
    };
    juce::Array<Preset> files;
    juce::Array<juce::File> folders;
    juce::Array<juce::File> oversized;   // preset files larger than the size limit: not listed
    juce::Array<juce::File> temporaries; // temporaries of the file operations in editable roots: not listed
};

std::shared_ptr<PresetScanJob> PresetScanJob::start(Input input, juce::AsyncUpdater& listener)
{
    auto job = std::make_shared<PresetScanJob>(std::move(input));
    job->listener = &listener;
    const bool launched = moduleThreads::launch(kScannerThreadName,
                                                [job]
                                                {
                                                    job->run();
                                                    job->ended.signal();
                                                });
    return launched ? job : nullptr;
}

bool PresetScanJob::currentScanShouldStop()
{
    return currentScanStop != nullptr && (currentScanStop->load() || moduleThreads::stopRequested());
}

void PresetScanJob::stop()
{
    stopRequested.store(true);
    const juce::ScopedLock scoped(lock);
    listener = nullptr;
}

PresetScanJob::Output PresetScanJob::take()
{
    const juce::ScopedLock scoped(lock);
    return std::exchange(output, {});
}

void PresetScanJob::publish(const std::function<void(Output&)>& change)
{
    const juce::ScopedLock scoped(lock);
    change(output);
    if (listener != nullptr)
        listener->triggerAsyncUpdate();
}

void PresetScanJob::scanFolder(const juce::File& folder, bool editableRoot, Walk& walk)
{
    // Symbolic links to folders are never entered, so link loops cannot recurse.
    for (const auto& item : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
    {
        if (shouldStop())
            return;

        const auto file = item.getFile();
        const auto name = file.getFileName();

        // The prefix belongs to the file operations' temporaries: never listed; in editable roots the exact
        // temporaries (not links) are tidied after the walk.
        if (name.startsWith(presetpaths::temporaryPrefix))
        {
            if (editableRoot && parseTemporaryName(name).suffix.isNotEmpty() && !file.isSymbolicLink())
                walk.temporaries.add(file);
            continue;
        }

        if (item.isDirectory())
        {
            if (file.isSymbolicLink() || input.excludedNames.contains(name, true))
                continue;

            walk.folders.add(file);
            scanFolder(file, editableRoot, walk);
        }
        else if (file.hasFileExtension(kPresetExtension))
        {
            // Pipes, devices, sockets and broken links are no presets: reading them could wait or never end.
            const auto status = examinePresetFile(file);
            if (!status.regular)
                continue;

            if (status.sizeBytes > input.maxPresetFileBytes)
                walk.oversized.add(file);
            else
                walk.files.add({file, status});
        }
    }
}

bool PresetScanJob::walkRoots(Walk& walk)
{
    walk = {};
    for (const auto& root : input.roots)
        if (root.folder.isDirectory())
            scanFolder(root.folder, root.editable, walk);

    const auto byPath = [](const juce::File& a, const juce::File& b)
    { return PresetLibrary::compareFilesByPath(a, b) < 0; };
    std::sort(walk.files.begin(), walk.files.end(),
              [&](const Walk::Preset& a, const Walk::Preset& b) { return byPath(a.file, b.file); });
    std::sort(walk.folders.begin(), walk.folders.end(), byPath);
    std::sort(walk.oversized.begin(), walk.oversized.end(), byPath);
    return !shouldStop();
}

bool PresetScanJob::tidyTemporaries(const juce::Array<juce::File>& temporaries, juce::StringArray& notes)
{
    using presetpaths::OperationClaim;
    const auto now = std::time(nullptr);
    bool restored = false;
    int removed = 0;

    // Backups first: after a crash between the two renames of a replace, the bank that was in place takes its name
    // back before the imported one waiting beside it is looked at. Of several backups of one name the latest goes
    // first: it holds the bank the user last had, the others are leftovers kept before.
    auto ordered = temporaries;
    std::stable_sort(ordered.begin(), ordered.end(), tidiesBefore);

    for (const auto& temporary : ordered)
    {
        if (shouldStop())
            break;

        const auto parsed = parseTemporaryName(temporary.getFileName());
        const auto& suffix = parsed.suffix;
        struct stat info = {};

        // The scanner holds the item's lock while it restores, removes or reports it, so neither an operation nor the
        // scanner of another instance works on it meanwhile. An item claimed by a running operation is left alone and
        // not reported; one that moved or went since the walk is no longer here.
        const OperationClaim hold(temporary);
        if (hold.getState() == OperationClaim::State::heldElsewhere || hold.getState() == OperationClaim::State::gone ||
            ::lstat(temporary.getFullPathName().toRawUTF8(), &info) != 0)
            continue;

        // A copy being written or an archive being unpacked may belong to a running operation of an instance that
        // could not claim it until it is stale; so may any temporary that cannot be locked at all.
        if (hold.getState() == OperationClaim::State::unknown || suffix == presetpaths::writingSuffix ||
            suffix == presetpaths::importingSuffix)
        {
            const auto latest = latestChangeBelow(hold.getDescriptor(), [this] { return shouldStop(); });
            if (latest < 0 || now - latest < input.staleTemporaryAgeSeconds)
                continue;
        }

        // A backup holds a bank (or category) the user had, and an incoming bank one the user chose to import: neither
        // is ever removed nor hidden. When its name is free it goes back under it (a rename that never replaces, so a
        // folder that appeared meanwhile stays); else it is kept and reported. Only the latest backup of a name takes
        // it, so a leftover kept before never displaces the bank set aside after it (one a running operation holds
        // included), and an incoming bank never takes a name whose backup is still beside it.
        if (suffix == presetpaths::backupSuffix || suffix == presetpaths::incomingSuffix)
        {
            const bool isBackup = suffix == presetpaths::backupSuffix;
            const auto parent = temporary.getParentDirectory();
            const auto& originalName = parsed.original;
            const auto original = presetpaths::literalChild(parent, originalName);
            const auto latestBackup = findHighestTemporaryNumber(parent, originalName, presetpaths::backupSuffix);
            const bool mayTakeTheName =
                isBackup
                    ? latestBackup <= parsed.number
                    : latestBackup == 0 && findHighestTemporaryNumber(parent, originalName, suffix) <= parsed.number;

            if (S_ISDIR(info.st_mode) && original != juce::File() && mayTakeTheName &&
                !originalName.startsWith(presetpaths::temporaryPrefix) &&
                presetpaths::renameWithoutReplacing(temporary, original))
            {
                notes.add("Restored \"" + originalName + "\" from the " + (isBackup ? "backup" : "imported bank") +
                          " an interrupted operation left");
                restored = true;
            }
            else if (temporary.exists())
            {
                notes.add("Kept the " + juce::String(isBackup ? "backup" : "imported bank") +
                          " an interrupted operation left: " + temporary.getFullPathName());
            }

            continue;
        }

        // A folder being deleted was committed to go: whoever finds it unclaimed finishes the removal, from the
        // descriptor it holds, so that nothing put in the place of a folder in it is entered.
        if (presetpaths::removeHeldItem(temporary, hold.getDescriptor(), [this] { return shouldStop(); }))
            ++removed;
        else if (!shouldStop())
            notes.add("Could not remove what an interrupted operation left: " + temporary.getFullPathName());
    }

    if (removed > 0)
        notes.add("Removed " + presetpaths::countOf(removed, "item", "items") + " left by interrupted operations");

    return restored;
}

void PresetScanJob::run()
{
    const struct StopFlag
    {
        explicit StopFlag(const std::atomic<bool>& flag) { currentScanStop = &flag; }
        ~StopFlag() { currentScanStop = nullptr; }
    } stopFlag(stopRequested);

    const auto& roots = input.roots;
    Walk walk;
    juce::StringArray notes;

    if (!walkRoots(walk))
        return;

    // Tidying can take long (a large leftover removed): a stop asked meanwhile ends the scan before its lists are
    // built.
    const bool restored = !walk.temporaries.isEmpty() && tidyTemporaries(walk.temporaries, notes);
    if (shouldStop() || (restored && !walkRoots(walk)))
        return;

    if (!walk.oversized.isEmpty())
    {
        juce::StringArray names;
        for (const auto& file : walk.oversized)
            names.add(roots.getPresetKey(file));

        notes.add("Skipped " + presetpaths::countOf(names.size(), "preset", "presets") + " larger than " +
                  juce::File::descriptionOfSizeInBytes(input.maxPresetFileBytes) + ": " +
                  presetpaths::listFirstNames(names));
    }

    // A preset's item comes from the status the walk took; a folder's is taken now, after any tidying inside it.
    juce::Array<PresetScanCacheEntry> signature;
    signature.ensureStorageAllocated(walk.files.size() + walk.folders.size());
    for (const auto& preset : walk.files)
        signature.add(
            makePresetSignatureItem(PresetLibrary::presetItemPrefix + roots.getPresetKey(preset.file), preset.status));
    for (const auto& folder : walk.folders)
        signature.add(makeFolderSignatureItem(PresetLibrary::folderItemPrefix + roots.getPresetKey(folder), folder));
    sortSignature(signature);

    if (input.cacheValid && signature == input.signatureSnapshot)
    {
        publish(
            [&](Output& out)
            {
                out.unchanged = out.done = true;
                out.notes = notes;
            });
        return;
    }

    auto records = roots.collectPresetFolders(walk.folders);
    publish(
        [&](Output& out)
        {
            out.reset = true;
            out.signature = std::move(signature);
            out.folders = std::move(records);
        });

    juce::Array<PresetEntry> batch;
    batch.ensureStorageAllocated(PresetLibrary::kScanBatchSize);

    for (const auto& preset : walk.files)
    {
        if (shouldStop())
            return;

        const auto& file = preset.file;
        PresetEntry entry;
        entry.file = file;
        entry.name = file.getFileNameWithoutExtension();
        entry.key = roots.getPresetKey(file);
        entry.favourite = input.favorites.contains(entry.key);

        const auto metadata = input.readMetadata(file);
        entry.rating = metadata.rating;
        entry.tags = metadata.tags;
        entry.author = metadata.author;

        if (shouldStop())
            return;

        roots.getBankAndCategory(entry);
        batch.add(std::move(entry));

        if (batch.size() >= PresetLibrary::kScanBatchSize)
        {
            publish([&](Output& out) { out.presets.addArray(batch); });
            batch.clearQuick();
        }
    }

    publish(
        [&](Output& out)
        {
            out.presets.addArray(batch);
            out.notes = notes;
            out.done = true;
        });
}

//======================================================================================================================
// Rescan.

PresetLibrary::~PresetLibrary()
{
    // The scan goes on without the library until it stops: nothing here waits for the file system. The timer and what
    // it waited for go with the library.
    if (scanJob != nullptr)
        scanJob->stop();
}

void PresetLibrary::startPolling()
{
    if (!pollTimer.isTimerRunning())
        pollTimer.startTimer(kPollIntervalMs);
}

void PresetLibrary::poll()
{
    if (!deletions.empty())
        pollDeletions();
    if (rescanDeferred)
        retryDeferredRescan();
    if (waitingQuestion != nullptr)
        askWaitingQuestion();

    if (deletions.empty() && !rescanDeferred && waitingQuestion == nullptr)
        pollTimer.stopTimer();
}

void PresetLibrary::retryDeferredRescan()
{
    if (scanJob != nullptr && !scanJob->waitUntilEnded(0))
        return;

    rescanDeferred = false;
    startScan();
}

void PresetLibrary::rescanPresets()
{
    commitPendingEdit();

    if (rescanDeferred)
        return;

    // One scan at a time, so two never tidy the same temporaries.
    if (scanJob != nullptr)
    {
        scanJob->stop();
        cancelPendingUpdate();

        if (!scanJob->waitUntilEnded(kScannerStopWaitMs))
        {
            rescanDeferred = true;
            setStatusText("Waiting for the preset scan to stop...");
            startPolling();
            return;
        }
    }

    startScan();
}

void PresetLibrary::startScan()
{
    favorites = readFavoritesFile(getFavoritesFile());
    for (auto& entry : presets)
        entry.favourite = favorites.contains(entry.key);

    addDefaultRootIfEmpty();

    // What the scan depends on: a change of it makes the last scan's signature useless.
    juce::StringArray specItems;
    for (const auto& root : roots)
        specItems.add(root.folder.getFullPathName() + "|" + root.bankName + "|" + root.defaultBankLabel + "|" +
                      (root.singleBank ? "bank" : "folders") + "|" + (root.editable ? "editable" : "readonly"));

    auto excludedNames = excludedFolderNames;
    excludedNames.trim();
    excludedNames.removeEmptyStrings();
    excludedNames.sort(true);
    if (!excludedNames.isEmpty())
        specItems.add("exclude=" + excludedNames.joinIntoString(","));

    const auto spec = specItems.joinIntoString(";");
    scanCacheValid = hasCompletedScan && spec == completedScanSpec;

    // The lists follow from these in refreshLists below.
    if (!scanCacheValid)
    {
        presets.clear();
        presetFolders.clear();
    }

    isScanning = true;
    isScanReady = false;
    runningScanSpec = spec;

    PresetScanJob::Input input;
    input.roots = roots;
    input.excludedNames = excludedNames;
    input.favorites = favorites;
    input.signatureSnapshot = completedScanSignature;
    input.cacheValid = scanCacheValid;
    input.maxPresetFileBytes = maxPresetFileBytes;
    input.staleTemporaryAgeSeconds = staleTemporaryAgeSeconds;
    input.readMetadata = readMetadataForScan;

    setStatusText(scanCacheValid ? "Checking presets..." : "Scanning presets...");
    scanJob = PresetScanJob::start(std::move(input), *this);

    // Without a thread the scan ends here, and the next rescan tries again.
    if (scanJob == nullptr)
    {
        isScanning = false;
        isScanReady = true;
    }

    refreshLists();
    if (scanJob == nullptr)
        showBrowserMessage("Could not scan presets: " + presetpaths::noThreadReason);
}

void PresetLibrary::addDefaultRootIfEmpty()
{
    if (!roots.isEmpty())
        return;

    roots.defaultFolder = settings.getPresetsFolder();
    if (roots.defaultFolder.getFullPathName().isNotEmpty())
        roots.add({roots.defaultFolder, {}, factoryBankName, false, true});

    hasCompletedScan = false;
    completedScanSpec.clear();
    completedScanSignature.clear();
}

void PresetLibrary::handleAsyncUpdate()
{
    if (scanJob == nullptr)
        return;

    auto update = scanJob->take();

    if (update.reset)
    {
        presets.clear();
        presetFolders = std::move(update.folders);
        completedScanSpec = runningScanSpec;
        completedScanSignature = std::move(update.signature);
        hasCompletedScan = false;
    }

    presets.addArray(update.presets);

    if (update.done)
    {
        isScanning = false;
        isScanReady = true;
        // An unchanged disk keeps the lists startScan marked with the favourites.
        if (!update.unchanged)
            hasCompletedScan = true;
    }

    // A large scan publishes many batches: the lists are rebuilt (sorted and filtered) at most once per interval while
    // it runs, and at its start and end, so merging never holds the message thread for long.
    const auto nowMs = juce::Time::getMillisecondCounter();
    if (update.reset || update.done || nowMs - lastListRefreshMs >= kListRefreshWhileScanningMs)
    {
        refreshLists();
        lastListRefreshMs = juce::Time::getMillisecondCounter();
    }

    // Each scan finds the same skipped files and kept backups again: a note is shown when the previous scan did not
    // have it.
    if (update.done)
    {
        juce::StringArray fresh;
        for (const auto& note : update.notes)
            if (!reportedScanNotes.contains(note))
                fresh.add(note);

        reportedScanNotes = update.notes;
        if (!fresh.isEmpty())
            showBrowserMessage(fresh.joinIntoString("\n"));
    }
}

int PresetLibrary::compareFilesByPath(const juce::File& a, const juce::File& b)
{
    return presetpaths::compareNatural(a.getFullPathName(), b.getFullPathName());
}

int PresetLibrary::compareSignatureItems(const PresetScanCacheEntry& a, const PresetScanCacheEntry& b)
{
    const bool aIsPreset = a.key.startsWith(juce::String(presetItemPrefix));
    const bool bIsPreset = b.key.startsWith(juce::String(presetItemPrefix));

    if (aIsPreset != bIsPreset)
        return aIsPreset ? -1 : 1;

    return presetpaths::compareNatural(a.key, b.key);
}

void PresetLibrary::sortFilesByName(juce::Array<juce::File>& files)
{
    std::sort(files.begin(), files.end(),
              [](const juce::File& a, const juce::File& b)
              { return presetpaths::compareNatural(a.getFileName(), b.getFileName()) < 0; });
}

//======================================================================================================================
// Lists, search and sort.

void PresetLibrary::refreshLists()
{
    rebuildBankList();
    rebuildFilteredPresets();
}

void PresetLibrary::rebuildBankList()
{
    // One pass over the presets: the lists are rebuilt after every merge of a scan. A row's folder is the first one
    // found for its name: a single-bank root's, else the first bank folder record's (the pseudo rows have none).
    std::map<juce::String, int> indexOfName;
    bankList.clearQuick();

    const auto addName = [&](const juce::String& name, const juce::File& folder)
    {
        const auto [it, inserted] = indexOfName.emplace(name, bankList.size());
        if (inserted)
            bankList.add({name, 0, name, {}});

        auto& row = bankList.getReference(it->second);
        if (it->second > 1 && row.folder == juce::File())
            row.folder = folder;

        return it->second;
    };

    addName(allPresetsName, {});
    addName(favoritesName, {});

    for (const auto& root : roots)
        if (root.singleBank && root.bankName.isNotEmpty())
            addName(root.bankName, root.folder);
    for (const auto& folder : presetFolders)
        if (folder.bank.isNotEmpty())
            addName(folder.bank, folder.isCategoryFolder ? juce::File() : folder.folder);

    for (const auto& entry : presets)
    {
        const auto index = entry.bank.isNotEmpty() ? addName(entry.bank, {}) : -1;

        if (entry.favourite || entry.bank == favoritesName)
            ++bankList.getReference(1).count;
        if (index > 1)
            ++bankList.getReference(index).count;
    }
    bankList.getReference(0).count = presets.size();

    const auto isListed = [&](const juce::String& bank) { return bank.isNotEmpty() && indexOfName.count(bank) > 0; };

    // While a scan runs the lists are incomplete: the selection survives it and is corrected once the scan is done.
    if (isScanning || isListed(selectedBank))
        return;

    if (currentPresetFile != juce::File())
    {
        PresetEntry current;
        current.file = currentPresetFile;
        roots.getBankAndCategory(current);
        selectedBank = current.bank;

        if (isListed(selectedBank))
            return;
    }

    selectedBank = isListed(factoryBankName) ? factoryBankName : allPresetsName;
}

void PresetLibrary::rebuildFilteredPresets()
{
    // A bank folder named like the favourites row counts there but is not listed: that row lists favourites only.
    const auto inScope = [this](const PresetEntry& entry)
    {
        if (selectedBank == favoritesName)
            return entry.favourite;

        return selectedBank == allPresetsName || entry.bank == selectedBank;
    };

    // A category row stands for a folder: the selected bank's category folder; under "All Presets" the one editable
    // category folder of that name, none when several banks have one.
    struct Category
    {
        int count = 0, candidates = 0;
        juce::String bank;
        juce::File folder;
    };
    std::map<juce::String, Category> categories;
    const bool allBanks = selectedBank == allPresetsName;

    for (const auto& folder : presetFolders)
    {
        if (!folder.isCategoryFolder || !(allBanks || (selectedBank != favoritesName && selectedBank == folder.bank)))
            continue;

        auto& category = categories[folder.category];
        if ((!allBanks || folder.editable) && ++category.candidates == 1)
        {
            category.bank = folder.bank;
            category.folder = folder.folder;
        }
    }
    for (const auto& entry : presets)
        if (inScope(entry) && (entry.category != allPresetsName || categories.count(entry.category) > 0))
            ++categories[entry.category].count;

    if (!isScanning && selectedCategory.isNotEmpty() && categories.count(selectedCategory) == 0)
        selectedCategory.clear();

    categoryList.clearQuick();
    for (const auto& [name, category] : categories)
    {
        const bool single = category.candidates == 1;
        categoryList.add(
            {name, category.count, single ? category.bank : juce::String(), single ? category.folder : juce::File()});
    }

    std::stable_sort(categoryList.begin(), categoryList.end(),
                     [](const PresetListRow& a, const PresetListRow& b)
                     { return presetpaths::compareNatural(a.name, b.name) < 0; });

    const auto search = searchText.trim();
    filteredIndices.clearQuick();

    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& entry = presets.getReference(i);
        const bool taken = search.isNotEmpty()
                               ? (entry.name.containsIgnoreCase(search) || entry.bank.containsIgnoreCase(search) ||
                                  entry.category.containsIgnoreCase(search) || entry.tags.containsIgnoreCase(search) ||
                                  entry.author.containsIgnoreCase(search))
                               : (inScope(entry) && (selectedCategory.isEmpty() || selectedCategory == entry.category));
        if (taken)
            filteredIndices.add(i);
    }

    std::stable_sort(filteredIndices.begin(), filteredIndices.end(),
                     [this](int a, int b) { return comparePresets(a, b) < 0; });

    const auto current =
        std::find_if(filteredIndices.begin(), filteredIndices.end(),
                     [this](int index) { return presets.getReference(index).file == currentPresetFile; });
    selectedRow = current != filteredIndices.end() ? (int)(current - filteredIndices.begin()) : -1;
}

int PresetLibrary::comparePresets(int a, int b) const
{
    const auto& first = presets.getReference(a);
    const auto& second = presets.getReference(b);

    // The name orders its own column and breaks the ties of the others.
    auto result = sortColumn == presetRatingColumn   ? first.rating - second.rating
                  : sortColumn == presetTagsColumn   ? presetpaths::compareNatural(first.tags, second.tags)
                  : sortColumn == presetAuthorColumn ? presetpaths::compareNatural(first.author, second.author)
                                                     : 0;
    if (result == 0)
        result = presetpaths::compareNatural(first.name, second.name);

    return sortAscending ? result : -result;
}

//======================================================================================================================
// Locations.

const PresetRoot* PresetRoots::findRoot(const juce::File& file) const
{
    const auto path = presetpaths::normalise(file.getFullPathName());
    const PresetRoot* best = nullptr;
    int bestLength = -1;

    for (const auto& root : *this)
    {
        const auto rootPath = presetpaths::normalise(root.folder.getFullPathName());
        const bool matches = path == rootPath || path.startsWithIgnoreCase(rootPath + "/");

        if (matches && rootPath.length() > bestLength)
        {
            best = &root;
            bestLength = rootPath.length();
        }
    }

    return best;
}

juce::String PresetRoots::getRelativePresetPath(const juce::File& file) const
{
    const auto* root = findRoot(file);
    const auto& rootFolder = root != nullptr ? root->folder : defaultFolder;
    const auto path = presetpaths::normalise(file.getFullPathName());
    const auto prefix = presetpaths::normalise(rootFolder.getFullPathName()) + "/";

    if (rootFolder != juce::File() && path.startsWithIgnoreCase(prefix))
        return path.substring(prefix.length());

    return file.getFileName();
}

juce::String PresetRoots::getPresetKey(const juce::File& file) const
{
    const auto relative = getRelativePresetPath(file);

    if (relative.isEmpty() || relative == file.getFileName())
        return file.getFullPathName();

    // With one root the relative path is unique; with more it begins with its root's name.
    const auto* root = findRoot(file);
    if (size() < 2 || root == nullptr)
        return relative;

    const auto prefix = (root->singleBank && root->bankName.isNotEmpty()) ? root->bankName : root->folder.getFileName();
    return prefix + "/" + relative;
}

void PresetRoots::getBankAndCategory(PresetEntry& entry) const
{
    const auto parts = presetpaths::split(getRelativePresetPath(entry.file));
    const auto* root = findRoot(entry.file);

    entry.editable = root == nullptr || root->editable;
    entry.bank = (root != nullptr && root->defaultBankLabel.isNotEmpty())
                     ? root->defaultBankLabel
                     : juce::String(PresetLibrary::factoryBankName);
    entry.category = PresetLibrary::allPresetsName;

    if (root != nullptr && root->singleBank)
    {
        entry.bank = root->bankName;
        if (parts.size() > 1)
            entry.category = parts[0];
    }
    else
    {
        if (parts.size() > 1)
            entry.bank = parts[0];
        if (parts.size() > 2)
            entry.category = parts[1];
    }
}

juce::Array<PresetFolderRecord> PresetRoots::collectPresetFolders(const juce::Array<juce::File>& folders) const
{
    juce::Array<PresetFolderRecord> records;
    std::set<juce::String> seen; // one record for each bank and category

    for (const auto& folder : folders)
    {
        const auto parts = presetpaths::split(getRelativePresetPath(folder));
        const auto* root = findRoot(folder);

        // Every folder of a single-bank root is a category of that bank.
        const bool singleBank = root != nullptr && root->singleBank;
        const bool isCategoryFolder = singleBank || parts.size() > 1;
        const auto bank = singleBank ? root->bankName : parts[0];
        const auto category = isCategoryFolder ? parts[singleBank ? 0 : 1] : juce::String();

        if (bank.isEmpty() || (singleBank && category.isEmpty()) || !seen.insert(bank + "/" + category).second)
            continue;

        records.add({folder, bank, category, isCategoryFolder, root == nullptr || root->editable});
    }

    return records;
}

bool PresetLibrary::isPseudoBank(const juce::String& bank)
{
    return bank == allPresetsName || bank == favoritesName;
}

PresetLibrary::PresetLocation PresetLibrary::findListedLocation(const juce::String& bank,
                                                                const juce::String& category) const
{
    juce::File bankFolder; // none for the pseudo rows and for a bank of presets lying directly in a root
    for (const auto& row : bankList)
        if (row.name == bank)
            bankFolder = row.folder;

    if (category.isEmpty() || bankFolder == juce::File())
        return {bank, category, category.isEmpty() ? bankFolder : juce::File()};

    for (const auto& folder : presetFolders)
        if (folder.isCategoryFolder && folder.bank == bank && folder.category == category)
            return {bank, category, folder.folder};

    return {bank, category, {}};
}

PresetLibrary::PresetLocation PresetLibrary::getSelectedCategoryLocation() const
{
    if (selectedCategory.isNotEmpty())
        for (const auto& row : categoryList)
            if (row.name == selectedCategory)
                return {row.bank, row.name, row.folder};

    return {};
}

PresetLibrary::PresetLocation PresetLibrary::resolvePresetLocation(const juce::String& bankName,
                                                                   const juce::String& categoryName) const
{
    const auto clean = [](const juce::String& name)
    { return name.trim() == allCategoriesName ? juce::String() : presetpaths::cleanName(name); };
    const auto inEditableRoot = [this](const juce::File& folder)
    {
        const auto* root = roots.findRoot(folder);
        return root != nullptr && root->editable;
    };
    // The root a bank that is not listed in an editable root goes into; none for a read-only single bank.
    const auto rootForBank = [this](const juce::String& bank) -> const PresetRoot*
    {
        if (bank.isEmpty() || isPseudoBank(bank))
            return nullptr;
        for (const auto& root : roots)
            if (root.singleBank && root.bankName == bank && !root.editable)
                return nullptr;
        for (const auto& folder : presetFolders)
            if (folder.bank == bank && folder.editable)
                return roots.findRoot(folder.folder);
        for (const auto& entry : presets)
            if (entry.bank == bank && entry.editable)
                return roots.findRoot(entry.file);
        for (const auto& root : roots)
            if (root.editable && !root.singleBank)
                return &root;
        for (const auto& root : roots)
            if (root.editable)
                return &root;
        return nullptr;
    };

    auto location = findListedLocation(bankName, {});
    if (location.isValid() && inEditableRoot(location.folder))
    {
        if (const auto listed = findListedLocation(bankName, categoryName);
            listed.isValid() && inEditableRoot(listed.folder))
            return listed;

        location.category = clean(categoryName);
    }
    else
    {
        location = {clean(bankName), clean(categoryName), {}};
        const auto* root = rootForBank(location.bank);
        if (root == nullptr)
            return location;

        location.folder = root->singleBank ? root->folder : presetpaths::literalChild(root->folder, location.bank);
    }

    if (location.category.isNotEmpty())
        location.folder = presetpaths::literalChild(location.folder, location.category);
    return location;
}

bool PresetLibrary::isBankEditable(const juce::String& bank) const
{
    if (isPseudoBank(bank))
        return false;

    for (const auto& root : roots)
        if (root.singleBank && root.bankName == bank)
            return root.editable;
    for (const auto& folder : presetFolders)
        if (folder.bank == bank)
            return folder.editable;
    for (const auto& entry : presets)
        if (entry.bank == bank)
            return entry.editable;
    return std::any_of(roots.begin(), roots.end(), [](const PresetRoot& root) { return root.editable; });
}

void PresetLibrary::setCurrentPresetFile(const juce::File& file)
{
    currentPresetFile = file;
    currentPresetName = file.getFileNameWithoutExtension();
}

const PresetRoot* PresetLibrary::findEditableRootContaining(const juce::File& file) const
{
    const auto* root = roots.findRoot(file);
    return root != nullptr && root->editable && presetpaths::isContainedIn(file, root->folder) ? root : nullptr;
}

//======================================================================================================================
// Metadata and favourites.

juce::File PresetLibrary::getFavoritesFile() const
{
    return settings.getSettingsFolder().getChildFile(settings.getProductName() + ".fav");
}

void PresetLibrary::saveFavorites()
{
    writeFavoritesFile(getFavoritesFile(), favorites);
}

void PresetLibrary::setPresetFavorite(int presetIndex, bool favourite)
{
    if (!juce::isPositiveAndBelow(presetIndex, presets.size()))
        return;

    const auto key = presets.getReference(presetIndex).key;

    if (favourite)
        addFavoriteKey(favorites, key);
    else
        favorites.removeString(key);

    for (auto& entry : presets)
        if (entry.key == key)
            entry.favourite = favourite;

    saveFavorites();
    refreshLists();
}

void PresetLibrary::replaceFavorites(const juce::StringArray& oldKeys, const juce::String& newKey)
{
    const auto marked = favorites.size();
    for (const auto& key : oldKeys)
        favorites.removeString(key);

    if (favorites.size() == marked)
        return;

    addFavoriteKey(favorites, newKey);
    saveFavorites();
}

void PresetLibrary::patchSignature(const juce::String& oldKey, const juce::File& preset)
{
    if (!hasCompletedScan)
        return;

    const auto oldItem = presetItemPrefix + oldKey;
    const auto folder = preset.getParentDirectory();
    const auto folderItem = folderItemPrefix + roots.getPresetKey(folder);

    for (auto& item : completedScanSignature)
    {
        if (item.key == oldItem)
            item = makePresetSignatureItem(presetItemPrefix + roots.getPresetKey(preset), examinePresetFile(preset));
        else if (item.key == folderItem)
            item = makeFolderSignatureItem(folderItem, folder);
    }

    sortSignature(completedScanSignature);
}

juce::Result PresetLibrary::writeEntryMetadata(int presetIndex)
{
    if (!juce::isPositiveAndBelow(presetIndex, presets.size()))
        return juce::Result::fail("Select a preset first");

    const auto& entry = presets.getReference(presetIndex);

    if (!entry.editable)
        return juce::Result::fail("Factory presets cannot be edited");

    const auto result = writePresetMetadata(entry.file, {entry.rating, entry.tags, entry.author});

    // The write replaces the file through a sibling, which also touches its folder.
    if (result.wasOk())
        patchSignature(entry.key, entry.file);

    refreshLists();
    return result;
}
} // namespace orvane
