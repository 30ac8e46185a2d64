#pragma once

#include "presets/PresetImportTask.h"
#include "presets/PresetMetadata.h"
#include "presets/PresetPaths.h"
#include "presets/PresetRecords.h"
#include "processor/GlobalSettings.h"

#include <JuceHeader.h>

#include <functional>

namespace orvane
{
// The preset library model: roots, the scanned presets and folders, favourites, the bank, category and preset lists
// with search and sort, the file operations and the archive flows. The preset browser window derives from it and
// adds the components; everything here runs without a window.
//
// Threads: the "Preset Browser Scanner" thread walks the roots and reads every preset's metadata from snapshots that
// rescanPresets prepares while the thread is stopped, and publishes under pendingLock; handleAsyncUpdate merges on
// the message thread and drops whatever an older scan generation published. An import unpacks on the thread of its
// PresetImportTask, which reads the bank being replaced and writes only the staging folder, and later removes the
// set-aside bank. Everything else is message-thread only.
//
// The scanner lists regular files only (links resolved) up to a size limit and reads a bounded head of each, so no
// pipe, device or endless file can hold it; it checks for a stop request between directory entries and files.
class PresetLibrary : public juce::Thread, public juce::AsyncUpdater
{
public:
    // A bank, or a category of a bank, as a place on disk. Valid only when bank and folder are both set.
    struct PresetLocation
    {
        juce::String bank;
        juce::String category; // empty for the bank folder itself
        juce::File folder;

        bool isValid() const { return bank.isNotEmpty() && folder != juce::File(); }
    };

    // Answers a question: called with a title, a text and the handler that receives true when the user confirmed.
    // The window shows an asynchronous dialog; without a handler every question counts as declined.
    using ConfirmHandler = std::function<void(const juce::String& title, const juce::String& text,
                                              std::function<void(bool confirmed)> onAnswer)>;

    static constexpr const char* allPresetsName = "All Presets";
    static constexpr const char* favoritesName = "Favorites";
    static constexpr const char* allCategoriesName = "All Categories";
    static constexpr const char* factoryBankName = "Factory";
    static constexpr const char* presetItemPrefix = "preset:"; // scan-signature items of preset files
    static constexpr const char* folderItemPrefix = "folder:"; // and of folders
    static constexpr int kScanBatchSize = 32;
    static constexpr juce::uint32 kListRefreshWhileScanningMs = 100;
    // How long a rescan waits for the previous scan to stop before it leaves the restart to later messages.
    static constexpr int kScannerStopWaitMs = 250;
    static constexpr int kDeferredRescanPollMs = 50;
    // A temporary of the file operations nothing has changed for this long belongs to no running operation.
    static constexpr int kStaleTemporaryAgeSeconds = 60 * 60;
    static constexpr int kMaxArchiveEntries = 10000;
    static constexpr juce::int64 kMaxArchiveUnpackedBytes = 256 * 1024 * 1024;

    PresetLibrary();
    ~PresetLibrary() override;

    //==================================================================================================================
    // Rescan and scanner.
    // Restarts the scan. When the running scan does not stop within kScannerStopWaitMs (a system call held by a hung
    // file system), the restart happens on a later message once it has stopped, and the message thread goes on.
    void rescanPresets();
    // Signals the scanner to exit, waits without a time limit and cancels a pending merge. A class that derives from
    // this one and overrides its hooks calls it in its own destructor.
    void stopScanner();
    // Signals the scanner to exit and waits at most timeoutMs; true (and a pending merge cancelled) once it has ended.
    bool stopScannerWithin(int timeoutMs);
    // Adds the default root (the presets folder, bank folders, editable) and drops the scan cache, when no root is set.
    void addDefaultRootIfEmpty();
    juce::String buildScanSpec() const;
    // The excluded folder names trimmed, without empty ones, sorted ignoring case.
    juce::StringArray getCleanedExcludedNames() const;
    // What a walk of the roots finds.
    struct ScannedPreset
    {
        juce::File file;
        PresetFileStatus status;
    };
    struct ScanWalk
    {
        juce::Array<ScannedPreset> files;
        juce::Array<juce::File> folders;
        juce::Array<juce::File> oversized;   // preset files larger than the size limit: not listed
        juce::Array<juce::File> temporaries; // temporaries of the file operations in editable roots: not listed
    };
    void run() override;
    // Adds the preset files, folders and temporaries below folder, recursively; false when asked to exit.
    bool scanPresetFolder(const juce::File& folder, bool editableRoot, ScanWalk& walk);
    void handleAsyncUpdate() override;
    // Full path names in natural order ignoring case: the order of the scanner's lists.
    static int compareFilesByPath(const juce::File& a, const juce::File& b);
    // "preset:" items before all others, each group in natural order ignoring case.
    static int compareSignatureItems(const PresetScanCacheEntry& a, const PresetScanCacheEntry& b);
    // Sorts files by file name, natural order ignoring case (the save window's folder lists).
    static void sortFilesByName(juce::Array<juce::File>& files);

    //==================================================================================================================
    // Lists, search and sort. refreshLists rebuilds the bank list and the filtered index; the window extends it to
    // update its list boxes.
    virtual void refreshLists();
    void rebuildBankList();
    void rebuildFilteredPresets();
    int comparePresets(int a, int b) const;

    //==================================================================================================================
    // Locations.
    int findRootForPath(const juce::File& file) const;
    juce::String getPresetKey(const juce::File& file) const;
    juce::String getRelativePresetPath(const juce::File& file) const;
    void getBankAndCategory(PresetEntry& entry) const;
    juce::Array<PresetFolderRecord> collectPresetFolders(const juce::Array<juce::File>& folders) const;
    // The bank, or the category of a bank, that the lists show under exactly these names, at the folder the scan found
    // for it; names are compared as they are, never cleaned. The folder is empty when the lists show no such bank or
    // category folder (as for a bank of presets lying directly in a root).
    PresetLocation findListedLocation(const juce::String& bank, const juce::String& category) const;
    // Where presets of a bank and category are written. A bank or category that the lists show under exactly this
    // name is its listed folder; any other name is one being created: trimmed, made a legal file name ("All
    // Categories" meaning no category) and placed in the root the bank's folders or presets lie in, else in the first
    // editable root of bank folders, else in the first editable root.
    PresetLocation resolvePresetLocation(const juce::String& bank, const juce::String& category) const;
    // The location of the selected category row as listed: its bank and folder; the folder is empty when no row is
    // selected or the row stands for no single editable folder.
    PresetLocation getSelectedCategoryLocation() const;
    bool isBankEditable(const juce::String& bank) const;
    void setCurrentPresetFile(const juce::File& file);
    // The root that holds file when that root is editable and file lies inside it with no symbolic link in between.
    const PresetRoot* findEditableRootContaining(const juce::File& file) const;

    //==================================================================================================================
    // Metadata and favourites.
    juce::File getFavoritesFile() const;
    void saveFavorites();
    // Marks or unmarks the preset at an index of presets and saves the favourites.
    void setPresetFavorite(int presetIndex, bool favourite);
    // Writes the entry's rating, tags and author into its file and keeps the scan signature in step.
    juce::Result writeEntryMetadata(int presetIndex);

    //==================================================================================================================
    // File operations. Each returns a juce::Result whose message says what failed; a failure changes nothing on disk
    // and leaves no temporary behind, and the lists match the disk afterwards, failed or not.
    juce::Result renamePreset(PresetEntry& entry, const juce::String& newName);
    juce::Result createPresetLocation(const PresetLocation& location, bool failIfExists, bool rescanAfter);
    // A new bank, or a new category of an editable bank, from a name the user typed.
    juce::Result addBank(const juce::String& typedName);
    juce::Result addCategory(const juce::String& bank, const juce::String& typedName);
    // Asks (once for an empty folder, twice for a folder with content unless force) and deletes when confirmed.
    void confirmDeletePresetLocation(const PresetLocation& location, const juce::String& kind, const juce::String& name,
                                     bool force);
    // All or nothing: the folder is first renamed aside inside its parent, then removed; when the removal fails, what
    // is left is renamed back.
    juce::Result deletePresetLocation(const PresetLocation& location, const juce::String& kind);
    juce::Result deletePresetFile(const juce::File& file);
    juce::Result movePreset(const juce::File& file, const PresetLocation& target);
    // Sets the status line and hands the text to messageHandler.
    void showBrowserMessage(const juce::String& message);
    virtual void setStatusText(const juce::String& text) { statusText = text; }

    //==================================================================================================================
    // Archives.
    juce::String getArchiveEntryPath(const juce::File& preset) const;
    juce::Result buildPresetArchive(const juce::Array<juce::File>& files, const juce::File& target);
    // The files an export of selectedBank packs, in the order of presets.
    juce::Array<juce::File> getPresetFilesToExport() const;
    // Builds the temporary archive of selectedBank in the Temp folder; on success temporaryArchive names it.
    juce::Result buildTemporaryExport(juce::File& temporaryArchive);
    // The save chooser's completion: an empty result deletes the temporary archive; an existing archive at the
    // destination is replaced only when the user confirms.
    void finishPresetExport(const juce::File& temporaryArchive, const juce::File& chosen);
    // Copies the temporary archive onto the destination through a ".writing" sibling.
    static juce::Result copyArchiveTo(const juce::File& temporaryArchive, const juce::File& destination);
    static juce::File getExportDestination(const juce::File& temporaryArchive, const juce::File& chosen);

    // Refuses a file that is not a zip archive ("Not a readable preset archive": not a regular file, unreadable, or no
    // zip directory) and one without entries ("Preset archive is empty").
    static juce::Result checkArchiveReadable(const juce::File& archive);
    // Refuses archives with more entries or more unpacked bytes than the limits.
    static juce::Result checkArchiveLimits(const juce::File& archive);
    // The bank an archive becomes and the preset entries it leaves out (links, "." or ".." pieces, names checkName
    // refuses, a second entry for one path).
    PresetImportPlan makeImportPlan(const juce::File& archive, const juce::File& rootFolder) const;
    // The import chooser's completion: plans, checks the name against the bank list and asks before replacing.
    void importChosenArchive(const juce::File& archive);
    // Checks the archive and the plan and starts the import: the presets are unpacked on the import task's thread
    // into a hidden staging folder while the status line shows the progress; then, on the message thread, the staging
    // folder takes the bank's place. A replaced bank is swapped with it in one step (two renames where the file
    // system cannot), what was saved into that bank after the import began is moved into the new one (a name the
    // import holds gets a number), and the rest of the old bank is removed on the task's thread. The favourites are
    // updated and the library rescanned. The result is a failure when the import could not start; the outcome of a
    // started one is kept in lastImportResult and shown, a failure through showBrowserMessage.
    juce::Result importPresetArchive(const juce::File& archive, const PresetImportPlan& plan, bool replaceExisting);
    // True from a started import until its last clean-up is done.
    bool isImporting() const { return importTask.isBusy(); }
    // Calls on the import's thread between its steps; a seam for tests.
    PresetImportTask::Hooks& getImportHooks() { return importTask.hooks; }
    // Keys of the "*.vtp" files below folder that are favourites.
    juce::StringArray collectFavoriteKeysIn(const juce::File& folder) const;
    // The folder of the first editable root of bank folders: where imports go.
    juce::File getImportRootFolder() const;
    // The outcome of the last import that finished installing.
    juce::Result lastImportResult = juce::Result::ok();

    //==================================================================================================================
    // Seams set by the window (or by tests).
    ConfirmHandler confirmHandler;
    std::function<void(const juce::String& message)> messageHandler;
    std::function<void()> onPresetChosen;

    // Library state.
    juce::Array<PresetRoot> roots;
    juce::Array<PresetEntry> presets;
    juce::Array<PresetFolderRecord> presetFolders;
    juce::Array<PresetListRow> bankList, categoryList;
    juce::Array<int> filteredIndices;
    juce::StringArray favorites;
    juce::StringArray excludedFolderNames;
    juce::File defaultRootFolder;
    juce::String selectedBank, selectedCategory, searchText;
    juce::File currentPresetFile;
    juce::String currentPresetName;
    juce::String statusText;
    int selectedRow = -1;
    int sortColumn = presetNameColumn;
    bool sortAscending = true;

    // Scan state (message thread).
    bool isScanning = false, isScanReady = false, hasCompletedScan = false;
    juce::String completedScanSpec, runningScanSpec;
    juce::Array<PresetScanCacheEntry> completedScanSignature;

    // Scanner limits, taken by the next rescan; tests shrink them.
    juce::int64 maxPresetFileBytes = kMaxPresetFileBytes;
    int staleTemporaryAgeSeconds = kStaleTemporaryAgeSeconds;
    // What the last finished scan had to report (skipped presets, temporaries tidied or kept); a note is shown once
    // while consecutive scans find it.
    juce::StringArray reportedScanNotes;
    juce::uint32 lastListRefreshMs = 0;

    // Scanner input, written only while the scanner is stopped.
    juce::Array<PresetRoot> scanRoots;
    juce::StringArray scanExcludedNames, scanFavorites;
    juce::Array<PresetScanCacheEntry> scanSignatureSnapshot;
    bool scanCacheValid = false;
    int scanGeneration = 0;
    juce::int64 scanMaxPresetFileBytes = kMaxPresetFileBytes;
    int scanStaleTemporaryAgeSeconds = kStaleTemporaryAgeSeconds;

    // Hand-over from the scanner, guarded by pendingLock.
    juce::CriticalSection pendingLock;
    juce::Array<PresetEntry> pendingPresets;
    juce::Array<PresetFolderRecord> pendingFolders;
    juce::Array<PresetScanCacheEntry> pendingSignature;
    juce::StringArray pendingNotes; // what the scan has to report, with the done flag
    bool pendingReset = false, pendingUnchanged = false, pendingDone = false;
    int pendingGeneration = 0;

    GlobalSettings settings;

protected:
    // Ends an open inline edit before the library changes; the window overrides it.
    virtual void commitPendingEdit() {}
    // Reads one preset's metadata on the scanner thread; a seam for tests that hold the scanner mid-scan.
    virtual PresetMetadataInfo readMetadataForScan(const juce::File& preset) { return readPresetMetadata(preset); }
    // The file-system steps of the file operations, one item each, answering whether they succeeded; seams for tests
    // that make one step fail. renameItem never replaces an existing item; removeItem removes a file, a link or an
    // empty folder; createFolder creates one folder whose parent exists.
    virtual bool renameItem(const juce::File& from, const juce::File& to);
    virtual bool removeItem(const juce::File& item);
    virtual bool createFolder(const juce::File& folder);
    // Swaps two existing items in one step (presetpaths::exchangeItems).
    virtual presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b);

private:
    bool walkRoots(ScanWalk& walk);
    // Restores, removes or keeps the temporaries a walk found (links never followed) and notes what it did; true when
    // a folder came back under its own name, so the roots must be walked again.
    bool tidyTemporaries(const juce::Array<juce::File>& temporaries, juce::StringArray& notes);
    bool removeTemporary(const juce::File& item);
    void retryDeferredRescan();
    bool rescanDeferred = false;

    bool isPseudoBank(const juce::String& bank) const;
    void patchSignatureItem(const juce::String& itemKey, const juce::String& newKey, const juce::File& file);
    void forgetPresetsInside(const juce::File& folder, const juce::StringArray& keys);
    // Removes a folder and everything below it, deepest first, links not followed; stops at the first failure.
    bool removeTree(const juce::File& folder);
    // Creates folder and its missing parents one by one. topCreated is the highest folder it created, also after a
    // failure part-way; an empty File when it created none.
    bool createFolders(const juce::File& folder, juce::File& topCreated);
    void ask(const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer);

    // Starts unpacking toUnpack (the archive's entries the plan installs) when the library allows it.
    juce::Result startImport(const juce::File& archive, const PresetImportPlan& plan, bool replaceExisting,
                             std::vector<PresetImportTask::Entry> toUnpack);
    // Import stages on the message thread, called by importTask.
    void showImportProgress(int done, int total);
    void installImportedBank(const juce::Result& unpacked);
    // Puts the staged bank in the place of the existing one and leaves the old one at runningImport.backup.
    juce::Result swapInStagedBank();
    // Moves what the old bank gained since the import began into the new bank; false when something stayed behind.
    bool keepItemsAddedDuringImport();
    bool moveKeptItem(const juce::File& from, const juce::File& to, bool isFolder);
    // Ends the import: clears runningImport, keeps the result in lastImportResult and shows it.
    void finishImport(const juce::Result& result, const juce::String& successText);
    juce::StringArray favoriteKeysAmong(const juce::Array<juce::File>& files) const;

    // The running import: what the task works for.
    struct RunningImport
    {
        PresetImportPlan plan;
        juce::File staging, backup;
        bool replacing = false; // the bank existed when the unpacking began, so the task took its snapshot
        int presetCount = 0;
        int keptPresets = 0, renamedPresets = 0; // saved into the old bank during the import, moved into the new
    };
    RunningImport runningImport;
    PresetImportTask importTask;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetLibrary)
    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
} // namespace orvane
