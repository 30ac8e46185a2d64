#include "presets/PresetLibrary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane
{
namespace
{
const char* const kPresetExtension = ".vtp";
constexpr juce::int64 kMillisecondsPerSecond = 1000;

// Modification time in whole seconds (as milliseconds since 1970) and size; 0 and 0 when the item cannot be examined.
PresetScanCacheEntry makeSignatureItem(const juce::String& key, const juce::File& file)
{
    return {key, file.getLastModificationTime().toMilliseconds() / 1000 * 1000, file.getSize()};
}

template <typename Compare> void sortFiles(juce::Array<juce::File>& files, Compare compare)
{
    std::sort(files.begin(), files.end(), [&](const juce::File& a, const juce::File& b) { return compare(a, b) < 0; });
}

//======================================================================================================================
// The scanner's rules for special files and temporaries.

// Suffixes of the file operations' temporaries (".orvane-" + the target's name + suffix).
constexpr int kMaxNamesInNote = 3;

// The suffix of a temporary's name; empty unless the name is exactly the prefix, a non-empty name and a suffix.
juce::String temporarySuffixOf(const juce::String& name)
{
    if (!name.startsWith(presetpaths::temporaryPrefix))
        return {};

    for (const auto& suffix : presetpaths::temporarySuffixes)
        if (name.endsWith(suffix) && name.length() > presetpaths::temporaryPrefix.length() + suffix.length())
            return suffix;

    return {};
}

// Status of the item itself, links not followed.
bool statItem(const juce::File& item, struct stat& info)
{
    return ::lstat(item.getFullPathName().toRawUTF8(), &info) == 0;
}

// The latest change (status or contents, seconds since 1970) of an item and everything below it, links not followed;
// -1 when the item cannot be examined.
std::time_t latestChangeBelow(const juce::File& item)
{
    struct stat info
    {
    };
    if (!statItem(item, info))
        return -1;

    auto latest = std::max(info.st_ctime, info.st_mtime);

    if (S_ISDIR(info.st_mode))
        for (const auto& child : juce::RangedDirectoryIterator(item, false, "*", juce::File::findFilesAndDirectories,
                                                               juce::File::FollowSymlinks::no))
            latest = std::max(latest, latestChangeBelow(child.getFile()));

    return latest;
}

// "a, b, c and 4 more"
juce::String listNames(const juce::StringArray& names)
{
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin(kMaxNamesInNote, names.size()); ++i)
        shown.add(names[i]);

    auto text = shown.joinIntoString(", ");
    if (names.size() > kMaxNamesInNote)
        text << " and " << (names.size() - kMaxNamesInNote) << " more";

    return text;
}
} // namespace

PresetLibrary::PresetLibrary()
    : juce::Thread("Preset Browser Scanner")
{
}

PresetLibrary::~PresetLibrary()
{
    stopScanner();
}

//======================================================================================================================
// Rescan and scanner.

void PresetLibrary::stopScanner()
{
    signalThreadShouldExit();
    waitForThreadToExit(-1);
    cancelPendingUpdate();
}

bool PresetLibrary::stopScannerWithin(int timeoutMs)
{
    signalThreadShouldExit();

    if (!waitForThreadToExit(timeoutMs))
        return false;

    cancelPendingUpdate();
    return true;
}

void PresetLibrary::retryDeferredRescan()
{
    if (isThreadRunning())
    {
        juce::WeakReference<PresetLibrary> weakThis(this);
        juce::Timer::callAfterDelay(kDeferredRescanPollMs,
                                    [weakThis]
                                    {
                                        if (weakThis != nullptr)
                                            weakThis->retryDeferredRescan();
                                    });
        return;
    }

    rescanDeferred = false;
    rescanPresets();
}

juce::String PresetLibrary::buildScanSpec() const
{
    juce::StringArray items;

    for (const auto& root : roots)
        items.add(root.folder.getFullPathName() + "|" + root.bankName + "|" + root.defaultBankLabel + "|" +
                  (root.singleBank ? "bank" : "folders") + "|" + (root.editable ? "editable" : "readonly"));

    if (const auto excluded = getCleanedExcludedNames(); !excluded.isEmpty())
        items.add("exclude=" + excluded.joinIntoString(","));

    return items.joinIntoString(";");
}

juce::StringArray PresetLibrary::getCleanedExcludedNames() const
{
    juce::StringArray excluded;
    for (const auto& name : excludedFolderNames)
        if (name.trim().isNotEmpty())
            excluded.add(name.trim());

    excluded.sort(true);
    return excluded;
}

void PresetLibrary::rescanPresets()
{
    commitPendingEdit();

    if (rescanDeferred)
        return;

    // The scanner's snapshots may only change once it has ended.
    if (!stopScannerWithin(kScannerStopWaitMs))
    {
        rescanDeferred = true;
        setStatusText("Waiting for the preset scan to stop...");
        retryDeferredRescan();
        return;
    }

    favorites = readFavoritesFile(getFavoritesFile());
    for (auto& entry : presets)
        entry.favourite = favorites.contains(entry.key);

    addDefaultRootIfEmpty();

    const auto spec = buildScanSpec();
    scanCacheValid = hasCompletedScan && spec == completedScanSpec;

    if (!scanCacheValid)
    {
        presets.clear();
        presetFolders.clear();
        bankList.clear();
        categoryList.clear();
        filteredIndices.clear();
    }

    selectedRow = -1;
    isScanning = true;
    isScanReady = false;

    scanSignatureSnapshot = completedScanSignature;
    runningScanSpec = spec;
    scanRoots = roots;
    scanExcludedNames = getCleanedExcludedNames();
    scanFavorites = favorites;
    scanMaxPresetFileBytes = maxPresetFileBytes;
    scanStaleTemporaryAgeSeconds = staleTemporaryAgeSeconds;
    scanGeneration = scanGeneration == -1 ? 1 : scanGeneration + 1;

    {
        const juce::ScopedLock lock(pendingLock);
        pendingPresets.clear();
        pendingFolders.clear();
        pendingSignature.clear();
        pendingNotes.clear();
        pendingReset = pendingUnchanged = pendingDone = false;
        pendingGeneration = scanGeneration;
    }

    setStatusText(scanCacheValid ? "Checking presets..." : "Scanning presets...");
    refreshLists();
    startThread(juce::Thread::Priority::low);
}

void PresetLibrary::addDefaultRootIfEmpty()
{
    if (!roots.isEmpty())
        return;

    defaultRootFolder = settings.getPresetsFolder();
    if (defaultRootFolder.getFullPathName().isNotEmpty())
        roots.add({defaultRootFolder, {}, factoryBankName, false, true});

    hasCompletedScan = false;
    completedScanSpec.clear();
    completedScanSignature.clear();
}

bool PresetLibrary::scanPresetFolder(const juce::File& folder, bool editableRoot, ScanWalk& walk)
{
    // Symbolic links to folders are never entered, so link loops cannot recurse.
    for (const auto& item : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
    {
        if (threadShouldExit())
            return false;

        const auto file = item.getFile();
        const auto name = file.getFileName();

        // The prefix belongs to the file operations' temporaries: never listed; in editable roots the exact
        // temporaries (not links) are tidied after the walk.
        if (name.startsWith(presetpaths::temporaryPrefix))
        {
            if (editableRoot && temporarySuffixOf(name).isNotEmpty() && !file.isSymbolicLink())
                walk.temporaries.add(file);
            continue;
        }

        if (item.isDirectory())
        {
            if (file.isSymbolicLink() || scanExcludedNames.contains(name, true))
                continue;

            walk.folders.add(file);
            if (!scanPresetFolder(file, editableRoot, walk))
                return false;
        }
        else if (file.hasFileExtension(kPresetExtension))
        {
            // Pipes, devices, sockets and broken links are no presets: reading them could wait or never end.
            const auto status = examinePresetFile(file);
            if (!status.regular)
                continue;

            if (status.sizeBytes > scanMaxPresetFileBytes)
                walk.oversized.add(file);
            else
                walk.files.add({file, status});
        }
    }

    return !threadShouldExit();
}

bool PresetLibrary::walkRoots(ScanWalk& walk)
{
    for (const auto& root : scanRoots)
    {
        if (threadShouldExit())
            return false;

        if (root.folder.isDirectory() && !scanPresetFolder(root.folder, root.editable, walk))
            return false;
    }

    return true;
}

bool PresetLibrary::removeTemporary(const juce::File& item)
{
    struct stat info
    {
    };
    if (!statItem(item, info))
        return errno == ENOENT;

    if (!S_ISDIR(info.st_mode))
        return ::unlink(item.getFullPathName().toRawUTF8()) == 0;

    // The children are listed first: removing entries while the folder is read may skip some.
    juce::Array<juce::File> children;
    for (const auto& child : juce::RangedDirectoryIterator(item, false, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
        children.add(child.getFile());

    for (const auto& child : children)
        if (threadShouldExit() || !removeTemporary(child))
            return false;

    return ::rmdir(item.getFullPathName().toRawUTF8()) == 0;
}

bool PresetLibrary::tidyTemporaries(const juce::Array<juce::File>& temporaries, juce::StringArray& notes)
{
    const auto now = std::time(nullptr);
    bool restored = false;
    int removed = 0;

    for (const auto& temporary : temporaries)
    {
        if (threadShouldExit())
            break;

        const auto name = temporary.getFileName();
        const auto suffix = temporarySuffixOf(name);
        struct stat info
        {
        };

        // Its operation may have finished since the walk. One that changed recently may belong to an operation still
        // running (here or in another instance: an import sets the old bank aside and removes it afterwards) and is
        // left alone.
        if (!statItem(temporary, info))
            continue;

        const auto latest = latestChangeBelow(temporary);
        if (latest < 0 || now - latest < scanStaleTemporaryAgeSeconds)
            continue;

        // A backup holds a bank (or category) the user had: it is never removed. When its folder is missing, an
        // operation ended between setting it aside and putting the new one in place, and the backup goes back
        // under its name; a rename that never replaces anything, so a folder that appeared meanwhile stays.
        if (suffix == presetpaths::backupSuffix)
        {
            const auto originalName =
                name.substring(presetpaths::temporaryPrefix.length(), name.length() - suffix.length());
            const auto original = presetpaths::literalChild(temporary.getParentDirectory(), originalName);

            struct stat originalInfo
            {
            };

            if (S_ISDIR(info.st_mode) && original != juce::File() &&
                !originalName.startsWith(presetpaths::temporaryPrefix) && !statItem(original, originalInfo) &&
                errno == ENOENT &&
                ::renameat2(AT_FDCWD, temporary.getFullPathName().toRawUTF8(), AT_FDCWD,
                            original.getFullPathName().toRawUTF8(), RENAME_NOREPLACE) == 0)
            {
                notes.add("Restored \"" + originalName + "\" from the backup an interrupted operation left");
                restored = true;
            }
            else
            {
                notes.add("Kept the backup an interrupted operation left: " + temporary.getFullPathName());
            }

            continue;
        }

        // Anything else is a copy being written or a folder being deleted.
        if (removeTemporary(temporary))
            ++removed;
        else if (!threadShouldExit())
            notes.add("Could not remove what an interrupted operation left: " + temporary.getFullPathName());
    }

    if (removed > 0)
        notes.add("Removed " + juce::String(removed) + (removed == 1 ? " item" : " items") +
                  " left by interrupted operations");

    return restored;
}

void PresetLibrary::run()
{
    const int generation = scanGeneration;
    ScanWalk walk;
    juce::StringArray notes;

    if (!walkRoots(walk))
        return;

    if (!walk.temporaries.isEmpty() && tidyTemporaries(walk.temporaries, notes))
    {
        walk = {};
        if (!walkRoots(walk))
            return;
    }

    if (!walk.oversized.isEmpty())
    {
        sortFiles(walk.oversized, compareFilesByPath);
        juce::StringArray names;
        for (const auto& file : walk.oversized)
            names.add(getPresetKey(file));

        notes.add("Skipped " + juce::String(names.size()) + (names.size() == 1 ? " preset" : " presets") +
                  " larger than " + juce::File::descriptionOfSizeInBytes(scanMaxPresetFileBytes) + ": " +
                  listNames(names));
    }

    auto& files = walk.files;
    auto& folders = walk.folders;
    std::sort(files.begin(), files.end(),
              [](const ScannedPreset& a, const ScannedPreset& b) { return compareFilesByPath(a.file, b.file) < 0; });
    sortFiles(folders, compareFilesByPath);

    if (threadShouldExit())
        return;

    // A preset's item comes from the status the walk took; a folder's is taken now, after any tidying inside it.
    juce::Array<PresetScanCacheEntry> signature;
    signature.ensureStorageAllocated(files.size() + folders.size());
    for (const auto& preset : files)
        signature.add({juce::String(presetItemPrefix) + getPresetKey(preset.file),
                       preset.status.modificationSeconds * kMillisecondsPerSecond, preset.status.sizeBytes});
    for (const auto& folder : folders)
        signature.add(makeSignatureItem(juce::String(folderItemPrefix) + getPresetKey(folder), folder));

    if (scanCacheValid && signature == scanSignatureSnapshot)
    {
        {
            const juce::ScopedLock lock(pendingLock);
            pendingUnchanged = pendingDone = true;
            pendingNotes = notes;
            pendingGeneration = generation;
        }
        triggerAsyncUpdate();
        return;
    }

    {
        const juce::ScopedLock lock(pendingLock);
        pendingReset = true;
        pendingSignature = std::move(signature);
        pendingFolders = collectPresetFolders(folders);
        pendingGeneration = generation;
    }
    triggerAsyncUpdate();

    juce::Array<PresetEntry> batch;
    batch.ensureStorageAllocated(kScanBatchSize);

    for (const auto& preset : files)
    {
        if (threadShouldExit())
            return;

        const auto& file = preset.file;
        PresetEntry entry;
        entry.file = file;
        entry.name = file.getFileNameWithoutExtension();
        entry.key = getPresetKey(file);
        entry.favourite = scanFavorites.contains(entry.key);

        const auto metadata = readMetadataForScan(file);
        entry.rating = metadata.rating;
        entry.tags = metadata.tags;
        entry.author = metadata.author;

        if (threadShouldExit())
            return;

        getBankAndCategory(entry);
        batch.add(std::move(entry));

        if (batch.size() >= kScanBatchSize)
        {
            {
                const juce::ScopedLock lock(pendingLock);
                pendingPresets.addArray(batch);
                pendingGeneration = generation;
            }
            batch.clearQuick();
            triggerAsyncUpdate();
        }
    }

    {
        const juce::ScopedLock lock(pendingLock);
        pendingPresets.addArray(batch);
        pendingNotes = notes;
        pendingDone = true;
        pendingGeneration = generation;
    }
    triggerAsyncUpdate();
}

void PresetLibrary::handleAsyncUpdate()
{
    juce::Array<PresetEntry> newPresets;
    juce::Array<PresetFolderRecord> newFolders;
    juce::Array<PresetScanCacheEntry> newSignature;
    juce::StringArray notes;
    bool reset, unchanged, done;
    int generation;

    {
        const juce::ScopedLock lock(pendingLock);
        newPresets.swapWith(pendingPresets);
        newFolders.swapWith(pendingFolders);
        newSignature.swapWith(pendingSignature);
        notes.swapWith(pendingNotes);
        reset = std::exchange(pendingReset, false);
        unchanged = std::exchange(pendingUnchanged, false);
        done = std::exchange(pendingDone, false);
        generation = pendingGeneration;
    }

    if (generation != scanGeneration)
        return;

    if (reset)
    {
        presets.clear();
        presetFolders.clear();
        filteredIndices.clear();
        completedScanSpec = runningScanSpec;
        completedScanSignature = std::move(newSignature);
        hasCompletedScan = false;
    }

    presetFolders.addArray(newFolders);
    presets.addArray(newPresets);

    if (done)
    {
        isScanning = false;
        isScanReady = true;

        if (unchanged)
            for (auto& entry : presets)
                entry.favourite = favorites.contains(entry.key);
        else
            hasCompletedScan = true;
    }

    // A large scan publishes many batches: the lists are rebuilt (sorted and filtered) at most once per interval while
    // it runs, and at its start and end, so merging never holds the message thread for long.
    const auto nowMs = juce::Time::getMillisecondCounter();
    if (reset || done || nowMs - lastListRefreshMs >= kListRefreshWhileScanningMs)
    {
        refreshLists();
        lastListRefreshMs = juce::Time::getMillisecondCounter();
    }

    // Each scan finds the same skipped files and kept backups again: a note is shown when the previous scan did not
    // have it.
    if (done)
    {
        juce::StringArray fresh;
        for (const auto& note : notes)
            if (!reportedScanNotes.contains(note))
                fresh.add(note);

        reportedScanNotes = notes;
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
    sortFiles(files, [](const juce::File& a, const juce::File& b)
              { return presetpaths::compareNatural(a.getFileName(), b.getFileName()); });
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
    juce::StringArray names;
    std::vector<int> counts;
    std::vector<juce::File> folders;
    std::map<juce::String, int> indexOfName;

    const auto addName = [&](const juce::String& name, const juce::File& folder)
    {
        const auto [it, inserted] = indexOfName.emplace(name, names.size());
        if (inserted)
        {
            names.add(name);
            counts.push_back(0);
            folders.push_back({});
        }

        auto& rowFolder = folders[(size_t)it->second];
        if (it->second > 1 && rowFolder == juce::File())
            rowFolder = folder;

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
            ++counts[1];
        if (index > 1)
            ++counts[(size_t)index];
    }
    counts[0] = presets.size();

    bankList.clearQuick();
    for (int i = 0; i < names.size(); ++i)
        bankList.add({names[i], counts[(size_t)i], names[i], folders[(size_t)i]});

    // While a scan runs the lists are incomplete: the selection survives it and is corrected once the scan is done.
    if (isScanning || (selectedBank.isNotEmpty() && names.contains(selectedBank)))
        return;

    if (currentPresetFile != juce::File())
    {
        PresetEntry current;
        current.file = currentPresetFile;
        getBankAndCategory(current);
        selectedBank = current.bank;

        if (selectedBank.isNotEmpty() && names.contains(selectedBank))
            return;
    }

    selectedBank = names.contains(factoryBankName) ? factoryBankName : allPresetsName;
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

    juce::StringArray categories;
    std::map<juce::String, int> categoryCounts;
    const auto addCategory = [&](const juce::String& category)
    {
        if (categoryCounts.emplace(category, 0).second)
            categories.add(category);
    };

    // The folder a category row stands for: the selected bank's category folder; under "All Presets" the one
    // editable category folder of that name, none when several banks have one.
    struct CategoryTarget
    {
        juce::String bank;
        juce::File folder;
        int candidates = 0;
    };
    std::map<juce::String, CategoryTarget> categoryTargets;
    const bool allBanks = selectedBank == allPresetsName;

    for (const auto& folder : presetFolders)
    {
        if (!folder.isCategoryFolder || !(allBanks || (selectedBank != favoritesName && selectedBank == folder.bank)))
            continue;

        addCategory(folder.category);
        auto& target = categoryTargets[folder.category];
        if ((!allBanks || folder.editable) && ++target.candidates == 1)
        {
            target.bank = folder.bank;
            target.folder = folder.folder;
        }
    }
    for (const auto& entry : presets)
        if (inScope(entry) && entry.category != allPresetsName)
            addCategory(entry.category);

    for (const auto& entry : presets)
        if (inScope(entry))
            if (const auto it = categoryCounts.find(entry.category); it != categoryCounts.end())
                ++it->second;

    std::sort(categories.begin(), categories.end(),
              [](const juce::String& a, const juce::String& b) { return presetpaths::compareNatural(a, b) < 0; });

    if (!isScanning && selectedCategory.isNotEmpty() && !categories.contains(selectedCategory))
        selectedCategory.clear();

    categoryList.clearQuick();
    for (const auto& name : categories)
    {
        PresetListRow row{name, categoryCounts[name], {}, {}};
        if (const auto it = categoryTargets.find(name); it != categoryTargets.end() && it->second.candidates == 1)
        {
            row.bank = it->second.bank;
            row.folder = it->second.folder;
        }
        categoryList.add(row);
    }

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

    selectedRow = -1;
    for (int row = 0; row < filteredIndices.size(); ++row)
    {
        if (presets.getReference(filteredIndices[row]).file.getFullPathName() == currentPresetFile.getFullPathName())
        {
            selectedRow = row;
            break;
        }
    }
}

int PresetLibrary::comparePresets(int a, int b) const
{
    static const PresetEntry empty;
    const auto& first = juce::isPositiveAndBelow(a, presets.size()) ? presets.getReference(a) : empty;
    const auto& second = juce::isPositiveAndBelow(b, presets.size()) ? presets.getReference(b) : empty;

    int result = 0;
    switch (sortColumn)
    {
        case presetRatingColumn:
            result = first.rating - second.rating;
            break;
        case presetTagsColumn:
            result = presetpaths::compareNatural(first.tags, second.tags);
            break;
        case presetAuthorColumn:
            result = presetpaths::compareNatural(first.author, second.author);
            break;
        default:
            result = presetpaths::compareNatural(first.name, second.name);
            break;
    }

    const bool byName =
        sortColumn != presetRatingColumn && sortColumn != presetTagsColumn && sortColumn != presetAuthorColumn;
    if (result == 0 && !byName)
        result = presetpaths::compareNatural(first.name, second.name);

    return sortAscending ? result : -result;
}

//======================================================================================================================
// Locations.

int PresetLibrary::findRootForPath(const juce::File& file) const
{
    const auto path = presetpaths::normalise(file.getFullPathName());
    int best = -1, bestLength = -1;

    for (int i = 0; i < roots.size(); ++i)
    {
        const auto rootPath = presetpaths::normalise(roots.getReference(i).folder.getFullPathName());
        const bool matches = path == rootPath || path.startsWithIgnoreCase(rootPath + "/");

        if (matches && rootPath.length() > bestLength)
        {
            best = i;
            bestLength = rootPath.length();
        }
    }

    return best;
}

juce::String PresetLibrary::getRelativePresetPath(const juce::File& file) const
{
    const auto index = findRootForPath(file);
    const auto& rootFolder = index >= 0 ? roots.getReference(index).folder : defaultRootFolder;
    const auto path = presetpaths::normalise(file.getFullPathName());
    const auto prefix = presetpaths::normalise(rootFolder.getFullPathName()) + "/";

    if (rootFolder != juce::File() && path.startsWithIgnoreCase(prefix))
        return path.substring(prefix.length());

    return file.getFileName();
}

juce::String PresetLibrary::getPresetKey(const juce::File& file) const
{
    const auto relative = getRelativePresetPath(file);

    if (relative.isEmpty() || relative == file.getFileName())
        return file.getFullPathName();

    if (roots.size() < 2)
        return relative;

    const auto index = findRootForPath(file);
    if (index < 0)
        return relative;

    const auto& root = roots.getReference(index);
    const auto prefix = (root.singleBank && root.bankName.isNotEmpty()) ? root.bankName : root.folder.getFileName();
    return prefix + "/" + relative;
}

void PresetLibrary::getBankAndCategory(PresetEntry& entry) const
{
    const auto parts = presetpaths::split(getRelativePresetPath(entry.file));
    const auto index = findRootForPath(entry.file);
    const auto* root = index >= 0 ? &roots.getReference(index) : nullptr;

    entry.editable = root == nullptr || root->editable;
    entry.bank = (root != nullptr && root->defaultBankLabel.isNotEmpty()) ? root->defaultBankLabel
                                                                          : juce::String(factoryBankName);
    entry.category = allPresetsName;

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

juce::Array<PresetFolderRecord> PresetLibrary::collectPresetFolders(const juce::Array<juce::File>& folders) const
{
    juce::Array<PresetFolderRecord> records;
    juce::StringArray seen;

    for (const auto& folder : folders)
    {
        PresetFolderRecord record;
        record.folder = folder;
        record.relativePath = presetpaths::normalise(getRelativePresetPath(folder));

        const auto parts = presetpaths::split(record.relativePath);
        const auto index = findRootForPath(folder);
        const auto* root = index >= 0 ? &roots.getReference(index) : nullptr;
        bool counts;

        if (root != nullptr && root->singleBank)
        {
            record.bank = root->bankName;
            record.category = parts[0];
            record.isCategoryFolder = true;
            counts = record.bank.isNotEmpty() && record.category.isNotEmpty();
        }
        else
        {
            record.bank = parts[0];
            record.isCategoryFolder = parts.size() > 1;
            if (record.isCategoryFolder)
                record.category = parts[1];
            counts = record.bank.isNotEmpty();
        }

        record.editable = root == nullptr || root->editable;

        const auto identity = record.bank + "/" + record.category;
        if (counts && !seen.contains(identity))
        {
            seen.add(identity);
            records.add(std::move(record));
        }
    }

    return records;
}

bool PresetLibrary::isPseudoBank(const juce::String& bank) const
{
    return bank == allPresetsName || bank == favoritesName;
}

PresetLibrary::PresetLocation PresetLibrary::findListedLocation(const juce::String& bank,
                                                                const juce::String& category) const
{
    PresetLocation location{bank, category, {}};

    if (bank.isEmpty() || isPseudoBank(bank))
        return location;

    juce::File bankFolder;
    for (const auto& row : bankList)
    {
        if (row.name == bank)
        {
            bankFolder = row.folder;
            break;
        }
    }

    if (category.isEmpty() || bankFolder == juce::File())
    {
        location.folder = category.isEmpty() ? bankFolder : juce::File();
        return location;
    }

    for (const auto& folder : presetFolders)
    {
        if (folder.isCategoryFolder && folder.bank == bank && folder.category == category)
        {
            location.folder = folder.folder;
            break;
        }
    }

    return location;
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
    {
        const auto trimmed = name.trim();
        return (trimmed.isEmpty() || trimmed == allCategoriesName) ? juce::String() : presetpaths::cleanName(trimmed);
    };
    const auto inEditableRoot = [this](const juce::File& folder)
    {
        const auto index = findRootForPath(folder);
        return index >= 0 && roots.getReference(index).editable;
    };

    auto location = findListedLocation(bankName, {});
    if (location.isValid() && inEditableRoot(location.folder))
    {
        if (categoryName.isEmpty())
            return location;

        if (const auto listed = findListedLocation(bankName, categoryName);
            listed.isValid() && inEditableRoot(listed.folder))
            return listed;

        location.category = clean(categoryName);
        if (location.category.isNotEmpty())
            location.folder = presetpaths::literalChild(location.folder, location.category);
        return location;
    }

    // A bank being created: its cleaned name, in the root of its first editable folder or preset, else the first
    // editable root of bank folders, else the first editable root.
    location = {clean(bankName), clean(categoryName), {}};

    if (location.bank.isEmpty() || isPseudoBank(location.bank))
        return location;

    for (const auto& root : roots)
        if (root.singleBank && root.bankName == location.bank && !root.editable)
            return location;

    const auto chooseRoot = [&]
    {
        for (const auto& folder : presetFolders)
            if (folder.bank == location.bank && folder.editable)
                return findRootForPath(folder.folder);
        for (const auto& entry : presets)
            if (entry.bank == location.bank && entry.editable)
                return findRootForPath(entry.file);
        for (int i = 0; i < roots.size(); ++i)
            if (roots.getReference(i).editable && !roots.getReference(i).singleBank)
                return i;
        for (int i = 0; i < roots.size(); ++i)
            if (roots.getReference(i).editable)
                return i;
        return -1;
    };

    const auto rootIndex = chooseRoot();
    if (rootIndex < 0)
        return location;

    const auto& root = roots.getReference(rootIndex);
    auto folder = root.singleBank ? root.folder : presetpaths::literalChild(root.folder, location.bank);

    if (folder != juce::File() && location.category.isNotEmpty())
        folder = presetpaths::literalChild(folder, location.category);

    location.folder = folder;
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
    for (const auto& root : roots)
        if (root.editable)
            return true;

    return false;
}

void PresetLibrary::setCurrentPresetFile(const juce::File& file)
{
    currentPresetFile = file;
    currentPresetName = file.getFileNameWithoutExtension();
}

const PresetRoot* PresetLibrary::findEditableRootContaining(const juce::File& file) const
{
    const auto index = findRootForPath(file);

    if (index < 0)
        return nullptr;

    const auto& root = roots.getReference(index);
    return root.editable && presetpaths::isContainedIn(file, root.folder) ? &root : nullptr;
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

void PresetLibrary::patchSignatureItem(const juce::String& itemKey, const juce::String& newKey, const juce::File& file)
{
    for (auto& item : completedScanSignature)
    {
        if (item.key == itemKey)
        {
            item = makeSignatureItem(newKey, file);
            return;
        }
    }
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
    if (result.wasOk() && hasCompletedScan)
    {
        const auto presetItem = juce::String(presetItemPrefix) + entry.key;
        patchSignatureItem(presetItem, presetItem, entry.file);

        const auto parent = entry.file.getParentDirectory();
        const auto folderItem = juce::String(folderItemPrefix) + getPresetKey(parent);
        patchSignatureItem(folderItem, folderItem, parent);
    }

    refreshLists();
    return result;
}
} // namespace orvane
