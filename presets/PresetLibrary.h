#pragma once

#include "presets/PresetImportTask.h"
#include "presets/PresetMetadata.h"
#include "presets/PresetPaths.h"
#include "presets/PresetRecords.h"
#include "processor/GlobalSettings.h"
#include "processor/ModuleThreads.h"

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvane
{
// The preset roots and the default folder, which a path lying in no root is taken relative to; they answer where a file
// lies. The library holds one; a scan job works from its own copy.
struct PresetRoots : juce::Array<PresetRoot>
{
    juce::File defaultFolder;

    // The root whose folder holds file, the longest such folder winning; nullptr when none does.
    const PresetRoot* findRoot(const juce::File& file) const;
    juce::String getRelativePresetPath(const juce::File& file) const;
    juce::String getPresetKey(const juce::File& file) const;
    void getBankAndCategory(PresetEntry& entry) const;
    juce::Array<PresetFolderRecord> collectPresetFolders(const juce::Array<juce::File>& folders) const;
};

// One scan of the preset roots, on a thread of its own: walks the roots, tidies what interrupted file operations left,
// reads every preset's metadata and publishes batches into its hand-over. It works from its own copies of everything
// it needs and never touches a library, so a library can go while its scan is held in a system call (a hung network
// or FUSE mount): the job then ends on its own once the call returns, and the thread that runs it owns it.
//
// The scanner lists regular files only (links resolved) up to a size limit and reads a bounded head of each, so no
// pipe, device or endless file can hold it; it checks for a stop request between directory entries and files.
class PresetScanJob
{
public:
    // Reads one preset's metadata on the scanner's thread.
    using MetadataReader = std::function<PresetMetadataInfo(const juce::File& preset)>;

    struct Input
    {
        PresetRoots roots;
        juce::StringArray excludedNames, favorites;
        juce::Array<PresetScanCacheEntry> signatureSnapshot; // the last complete scan's
        bool cacheValid = false;                             // the snapshot is of these roots
        juce::int64 maxPresetFileBytes = kMaxPresetFileBytes;
        int staleTemporaryAgeSeconds = 0;
        MetadataReader readMetadata = readPresetMetadata;
    };

    // What the scan published since the last take: batches of presets, and with reset the folders and the signature
    // of the whole scan; with done the notes (skipped presets, leftovers tidied or kept); unchanged when the disk
    // matched the snapshot.
    struct Output
    {
        juce::Array<PresetEntry> presets;
        juce::Array<PresetFolderRecord> folders;
        juce::Array<PresetScanCacheEntry> signature;
        juce::StringArray notes;
        bool reset = false, unchanged = false, done = false;
    };

    explicit PresetScanJob(Input in)
        : input(std::move(in))
    {
    }

    // Runs a job on a thread that keeps it alive until it ends; listener's triggerAsyncUpdate follows every
    // publication until stop. nullptr when no thread could be started.
    static std::shared_ptr<PresetScanJob> start(Input input, juce::AsyncUpdater& listener);
    // The whole scan on the calling thread.
    void run();
    // True once the job has ended, waiting at most timeoutMs for it.
    bool waitUntilEnded(int timeoutMs) { return ended.wait(timeoutMs); }
    // Asks the job to stop; no listener is told of later publications. Returns once no notification is under way.
    void stop();
    Output take();

    // True on a scanner's thread whose job was asked to stop; false elsewhere. For metadata readers that wait.
    static bool currentScanShouldStop();

private:
    struct Walk;
    bool shouldStop() const { return stopRequested.load() || moduleThreads::stopRequested(); }
    // Walks every root afresh into walk; false when the job was asked to stop.
    bool walkRoots(Walk& walk);
    void scanFolder(const juce::File& folder, bool editableRoot, Walk& walk);
    // Restores, removes or keeps the temporaries a walk found and notes what it did; true when a folder came back
    // under its own name, so the roots must be walked again.
    bool tidyTemporaries(const juce::Array<juce::File>& temporaries, juce::StringArray& notes);
    void publish(const std::function<void(Output&)>& change);

    const Input input;
    std::atomic<bool> stopRequested{false};
    juce::WaitableEvent ended{true};
    juce::CriticalSection lock; // guards output and listener
    Output output;
    juce::AsyncUpdater* listener = nullptr;
};

// The preset library model: roots, the scanned presets and folders, favourites, the bank, category and preset lists
// with search and sort, the file operations and the archive flows. The preset browser window derives from it and
// adds the components; everything here runs without a window.
//
// Threads: a PresetScanJob walks the roots on its own thread and publishes into its hand-over; handleAsyncUpdate
// merges on the message thread. A deletion checks and removes its folder on threads of its own, which share a job
// with the library and publish into it; a timer of the library reads it, so no thread calls into the message manager.
// An import reads its archive, unpacks, keeps what was saved into a replaced bank after the question and removes the
// rest on the thread of its PresetImportTask. Everything else is message-thread only. Destroying the library waits
// for none of these threads, which then end on their own.
//
// Replacing or deleting a folder removes what the user agreed to: what the library listed of it when it asked (for
// calls without a question, what it held when called; see AgreedContents). Whatever else is found there at the commit
// is kept, under the folder's name, and the result says so.
class PresetLibrary : public juce::AsyncUpdater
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
    // How long a rescan waits for the previous scan to stop before it leaves the restart to the library's timer.
    static constexpr int kScannerStopWaitMs = 250;
    // How often the library's timer looks at what it waits for: deletions, a deferred rescan, a question waiting for
    // the scan.
    static constexpr int kPollIntervalMs = 20;
    // How long the question before replacing a bank waits for a running scan, whose lists it names, to end.
    static constexpr int kQuestionScanWaitMs = 5000;
    // A copy being written or an archive being unpacked that nothing has changed for this long belongs to no running
    // operation.
    static constexpr int kStaleTemporaryAgeSeconds = 60 * 60;
    static constexpr int kMaxArchiveEntries = 10000;
    static constexpr juce::int64 kMaxArchiveUnpackedBytes = 256 * 1024 * 1024;

    PresetLibrary() = default;
    ~PresetLibrary() override;

    //==================================================================================================================
    // Rescan and scanner.
    // Restarts the scan: asks the running one to stop and, once it has ended, starts a new one. When it does not stop
    // within kScannerStopWaitMs (a system call held by a hung file system), the library's timer restarts it once it
    // has, and the message thread goes on. When no thread can be started for the scan, the scan ends at once with a
    // message and the lists stay as they are (empty unless the last scan's still hold).
    void rescanPresets();
    // Adds the default root (the presets folder, bank folders, editable) and drops the scan cache, when no root is set.
    void addDefaultRootIfEmpty();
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
    // created, when given, receives the folders this call made, outermost first (none when the location existed).
    juce::Result createPresetLocation(const PresetLocation& location, bool failIfExists,
                                      juce::Array<juce::File>* created = nullptr);
    // A new bank, or a new category of an editable bank, from a name the user typed.
    juce::Result addBank(const juce::String& typedName);
    juce::Result addCategory(const juce::String& bank, const juce::String& typedName);
    // Asks (once for an empty folder, twice for a folder with content unless force) and deletes when confirmed. The
    // tree is checked on a thread of its own after the yes, so the message thread never walks it. What the lists
    // showed of the folder when the last question was asked is deleted; anything saved into it later goes back under
    // its name after the commit, and a message says what was kept. A folder that is a link is refused before the
    // question.
    void confirmDeletePresetLocation(const PresetLocation& location, const juce::String& kind, const juce::String& name,
                                     bool force);
    // Deletes a bank or category folder, all or nothing, by the sequence a replace follows too (setAside in
    // PresetSetAside.h). First the whole tree is checked (write access; nothing immutable, append-only or mounted:
    // they would stop even the super-user). The commit claims the folder and, shared, the folders around it, never
    // waiting (a folder another operation holds or works inside is refused at once, saying so; a link is refused and
    // never followed), and one rename sets it aside under a backup's name (".orvane-<name>.backup"), after which the
    // location is gone from the lists and its place. On a thread of its own, anything that came after the question is
    // moved back under its name, the rest takes a ".deleting" name and is removed; what it cannot remove stays hidden
    // there, which later scans remove. A crash before the rest is renamed leaves the backup, which the next scan
    // restores, or keeps and reports when something was moved back. isDeleting is true until the removal has ended.
    juce::Result deletePresetLocation(const PresetLocation& location, const juce::String& kind);
    bool isDeleting() const { return !deletions.empty(); }
    juce::Result deletePresetFile(const juce::File& file);
    juce::Result movePreset(const juce::File& file, const PresetLocation& target);
    // Sets the status line and hands the text to messageHandler.
    void showBrowserMessage(const juce::String& message);
    virtual void setStatusText(const juce::String& text) { statusText = text; }

    //==================================================================================================================
    // Archives.
    juce::String getArchiveEntryPath(const juce::File& preset) const;
    juce::Result buildPresetArchive(const juce::Array<juce::File>& files, const juce::File& target);
    // Builds the temporary archive of selectedBank in the Temp folder; on success temporaryArchive names it.
    juce::Result buildTemporaryExport(juce::File& temporaryArchive);
    // The save chooser's completion: an empty result deletes the temporary archive; an existing archive at the
    // destination is replaced only when the user confirms.
    void finishPresetExport(const juce::File& temporaryArchive, const juce::File& chosen);
    // Copies the temporary archive onto the destination through a ".writing" sibling.
    static juce::Result copyArchiveTo(const juce::File& temporaryArchive, const juce::File& destination);

    // The bank an archive becomes and the preset entries it leaves out (links, "." or ".." pieces, names checkName
    // refuses, a second entry for one path).
    PresetImportPlan makeImportPlan(const juce::File& archive, const juce::File& rootFolder) const;
    // The import chooser's completion: reads and plans the archive on the import task's thread, then checks the name
    // against the bank list and asks before replacing, once the library's scan has ended (at most
    // kQuestionScanWaitMs): the bank as then listed is what the user agrees to replace.
    void importChosenArchive(const juce::File& archive);
    // Checks the archive and the plan and starts the import: the presets are unpacked on the import task's thread
    // into a hidden staging folder while the status line shows the progress; then, on the message thread, the staging
    // folder takes the bank's place. A replaced bank is swapped with it in one step (two renames where the file
    // system cannot); on the task's thread, what that bank holds beyond what was agreed (the question's listing, or
    // without a question what it held when called) is moved into the new one (a name the import holds gets a number)
    // and the rest of the old bank takes a ".deleting" name and is removed: the sequence a delete follows too
    // (setAside in PresetSetAside.h). A bank that is a link is never replaced, and one another operation holds is
    // refused at the swap, saying so. The favourites are updated and the library rescanned. The result is a failure
    // when the import could not start; the outcome of a started one is kept in lastImportResult and shown, a failure
    // through showBrowserMessage.
    juce::Result importPresetArchive(const juce::File& archive, const PresetImportPlan& plan, bool replaceExisting);
    // True from a chosen archive's reading, or a started import, until its last clean-up is done; not while the
    // question waits for its answer.
    bool isImporting() const { return importTask.isBusy() || waitingQuestion != nullptr; }
    // Calls on the import's thread between its steps; a seam for tests.
    PresetImportTask::Hooks& getImportHooks() { return importTask.hooks; }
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
    PresetRoots roots;
    juce::Array<PresetEntry> presets;
    juce::Array<PresetFolderRecord> presetFolders;
    juce::Array<PresetListRow> bankList, categoryList;
    juce::Array<int> filteredIndices;
    juce::StringArray favorites;
    juce::StringArray excludedFolderNames;
    juce::String selectedBank, selectedCategory, searchText;
    juce::File currentPresetFile;
    juce::String currentPresetName;
    juce::String statusText;
    int selectedRow = -1;
    int sortColumn = presetNameColumn;
    bool sortAscending = true;

    // Scan state (message thread). isScanReady: the last scan has ended, merged to its end or unable to start.
    bool isScanning = false, isScanReady = false, hasCompletedScan = false;
    bool scanCacheValid = false; // the running scan checks the last complete one's signature
    juce::String completedScanSpec, runningScanSpec;
    juce::Array<PresetScanCacheEntry> completedScanSignature;

    // Scanner limits, taken by the next rescan; tests shrink them.
    juce::int64 maxPresetFileBytes = kMaxPresetFileBytes;
    int staleTemporaryAgeSeconds = kStaleTemporaryAgeSeconds;
    // What the last finished scan had to report (skipped presets, temporaries tidied or kept); a note is shown once
    // while consecutive scans find it.
    juce::StringArray reportedScanNotes;
    juce::uint32 lastListRefreshMs = 0;

    GlobalSettings settings;

protected:
    // Ends an open inline edit before the library changes; the window overrides it.
    virtual void commitPendingEdit() {}
    // The file-system steps of the file operations on the message thread, answering whether they succeeded; seams
    // for tests that make one step fail. renameItem never replaces an existing item; createFolder creates one folder
    // whose parent exists, and fails when one exists there (so what it made is known to be its own).
    virtual bool renameItem(const juce::File& from, const juce::File& to);
    virtual bool createFolder(const juce::File& folder);
    // Swaps two existing items in one step (presetpaths::exchangeItems).
    virtual presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b);

public:
    // Seams for tests, copied by the jobs that call them, which may outlive the library: whatever they capture must
    // too. Reads one preset's metadata on a scanner's thread.
    PresetScanJob::MetadataReader readMetadataForScan = readPresetMetadata;
    // Removes one file, link or empty folder by name from its folder's descriptor, on the message thread, a deletion's
    // thread or an import's.
    presetpaths::RemoveStep removeStep = presetpaths::removeItem;
    // Called on a deletion's thread after each rename it makes (an item moved back, the rest renamed to be removed).
    std::function<void()> afterDeletionRename;

private:
    void startScan();
    // Starts the rescan that waits for the previous scan once that has ended.
    void retryDeferredRescan();
    std::shared_ptr<PresetScanJob> scanJob;
    bool rescanDeferred = false;

    // What the library waits for on the message thread (deletions, a deferred rescan, a question waiting for the scan)
    // is looked at by one timer, which runs while any of them waits. It is the library's own, so it stops with it and
    // nothing of the library outlives it in JUCE's timers.
    struct PollTimer : juce::Timer
    {
        explicit PollTimer(PresetLibrary& owner)
            : library(owner)
        {
        }
        void timerCallback() override { library.poll(); }
        PresetLibrary& library;
    };
    PollTimer pollTimer{*this};
    void startPolling();
    void poll();

    static bool isPseudoBank(const juce::String& bank);
    // Forgets the current preset when it lies in folder, and the favourite keys (without saving).
    void forgetPresetsInside(const juce::File& folder, const juce::StringArray& keys);
    // Unmarks the favourites among oldKeys and marks newKey, when not empty, in their place; saves when one was marked.
    void replaceFavorites(const juce::StringArray& oldKeys, const juce::String& newKey);
    // Takes a preset written or renamed in place (once keyed oldKey) and its folder into the last scan's signature.
    void patchSignature(const juce::String& oldKey, const juce::File& preset);
    // What the lists show of folder: the last scan's signature items below it.
    AgreedContents listedContentsOf(const juce::File& folder) const;
    // What the keys of folder's children begin with ("Pads/").
    juce::String childKeyPrefixOf(const juce::File& folder) const;
    juce::StringArray getExcludedFolderNames() const;

    // 'Bank "Pads" is a link to another folder and cannot be deleted'; verb is "deleted" or "replaced".
    static juce::String describeLinkRefusal(const juce::String& kind, const juce::String& name,
                                            const juce::String& verb);
    // The first step of a delete's or a replace's commit: claims folder without waiting, exclusively, and each folder
    // around it up to its editable root shared, for as long as the operation holds the claim. Refused, saying why,
    // when it is a link or another operation holds it or one of those folders exclusively, or works inside it
    // (failure begins that message, "Could not delete preset location").
    juce::Result claimToSetAside(const juce::File& folder, const juce::String& kind, const juce::String& name,
                                 const juce::String& failure, const juce::String& verb,
                                 std::shared_ptr<presetpaths::OperationClaim>& claim) const;

    struct Deletion;
    // Checks the tree on a thread of its own; the timer commits once it is checked.
    void startDeletion(const PresetLocation& location, const juce::String& kind, AgreedContents agreed);
    // The commit of a checked deletion: sets its folder aside and starts the removal's thread; when no thread can be
    // started, the folder goes back under its name.
    juce::Result commitDeletion(const std::shared_ptr<Deletion>& job);
    // On the removal's thread: moves back what was not agreed, then removes the rest (setAside::keep and remove).
    static void finishDeletion(Deletion& job);
    void pollDeletions();
    // Says what a finished deletion kept and carries the stars of what came back.
    void reportDeletion(const Deletion& job);
    // Undoes what an operation created: removes the folders it made (outermost first in created), deepest first, each
    // only while empty, never recursively; stops at the first that stays and rescans.
    void removeCreated(const juce::Array<juce::File>& created);

    std::vector<std::shared_ptr<Deletion>> deletions; // checking or removing; message thread
    // Creates folder and its missing parents one by one, adding to created each folder it made itself (outermost
    // first), also after a failure part-way; one that another made meanwhile is used and not added.
    bool createFolders(const juce::File& folder, juce::Array<juce::File>& created);
    void ask(const juce::String& title, const juce::String& text, std::function<void(bool)> onAnswer);

    // importChosenArchive once the archive is read: checks the plan, and asks before replacing.
    void planChosenImport(const juce::File& archive, const PresetImportPlan& plan,
                          std::vector<PresetImportTask::Entry> toUnpack);
    // Asks before replacing, once the library's scan has ended or kQuestionScanWaitMs has passed.
    void askToReplace(const juce::File& archive, const PresetImportPlan& plan,
                      std::vector<PresetImportTask::Entry> toUnpack);
    // The question before replacing a bank while it waits for the scan: what it needs to ask and to start the import.
    struct WaitingQuestion
    {
        juce::File archive;
        PresetImportPlan plan;
        std::vector<PresetImportTask::Entry> toUnpack;
        juce::uint32 deadlineMs = 0; // Time::getMillisecondCounter's
    };
    std::unique_ptr<WaitingQuestion> waitingQuestion;
    // Asks the waiting question once the scan has ended or its deadline has passed.
    void askWaitingQuestion();
    // Starts unpacking toUnpack (the archive's entries the plan installs) when the library allows it; agreed is what
    // of an existing bank the user agreed to replace.
    juce::Result startImport(const juce::File& archive, const PresetImportPlan& plan, bool replaceExisting,
                             std::vector<PresetImportTask::Entry> toUnpack, AgreedContents agreed);
    // The import's stage on the message thread once importTask has unpacked.
    void installImportedBank(const juce::Result& unpacked);
    // Once the bank is in place (and what the replaced one gained is kept, as keeping tells): stars, lists, message,
    // removal.
    void finishInstalling(const juce::Result& keeping = juce::Result::ok());
    // Puts the staged bank in the place of the existing one and leaves the old one at runningImport.backup.
    juce::Result swapInStagedBank();
    // Ends the import: clears runningImport, keeps the result in lastImportResult and shows it.
    void finishImport(const juce::Result& result, const juce::String& successText);
    juce::StringArray favoriteKeysAmong(const juce::Array<juce::File>& files) const;

    // The running import: what the task works for.
    struct RunningImport
    {
        PresetImportPlan plan;
        juce::File staging, backup;
        // Scans leave these folders alone while the import works on them; the task keeps them for its removals.
        std::shared_ptr<presetpaths::OperationClaim> stagingClaim, backupClaim;
        bool replacing = false; // the bank existed when the unpacking began, and still did at the install
        AgreedContents agreed;  // what of it the user agreed to replace
        int presetCount = 0;
        KeptItems kept; // saved into the old bank after the question, moved into the new
    };
    RunningImport runningImport;
    PresetImportTask importTask;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PresetLibrary)
    JUCE_DECLARE_NON_COPYABLE(PresetLibrary)
};
} // namespace orvane
