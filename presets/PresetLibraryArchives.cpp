#include "presets/PresetLibrary.h"

#include <cstdlib>
#include <memory>
#include <set>
#include <sys/stat.h>

namespace orvane
{
namespace
{
constexpr int kArchiveCompressionLevel = 9;
constexpr int kStreamBufferBytes = 32768;
constexpr int kDroppedNamesShown = 3;
constexpr juce::int64 kZipDirectoryEndSearchBytes = 65535 + 22; // the longest comment and the record itself
const char* const kImportedBankName = "Imported Presets";
const char* const kImportedFavoritesBankName = "Imported Favorites";
const char* const kNotAnArchiveMessage = "Not a readable preset archive";
const char* const kEmptyArchiveMessage = "Preset archive is empty";
const char* const kNothingImportableMessage = "Preset archive contains no importable presets";
const char* const kImportRunningMessage = "A preset import is still running";

// Why the import leaves a preset entry out.
const char* const kDroppedLink = "link";
const char* const kDroppedUnsafePath = "unsafe path";
const char* const kDroppedRefusedName = "refused name";
const char* const kDroppedDuplicate = "duplicate";

bool isRegularFile(const juce::File& file)
{
    struct stat info;
    return stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file a preset path ends at once every link is followed; empty when a link dangles or loops. (JUCE's
// getLinkedTarget would read a relative target beginning with "~" as a home folder.)
juce::File followLinks(const juce::File& file)
{
    if (!file.isSymbolicLink())
        return file;

    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(file.getFullPathName().toRawUTF8(), nullptr),
                                                         &std::free);
    return resolved != nullptr ? juce::File(juce::String(juce::CharPointer_UTF8(resolved.get()))) : juce::File();
}

// An entry path not yet used in this archive: " 2", " 3"... before the extension. Compared ignoring case, so the
// archive unpacks alike on every file system.
juce::String makeUniqueEntryPath(const juce::String& path, juce::StringArray& used)
{
    auto unique = path;
    const auto stem = path.upToLastOccurrenceOf(".", false, false);
    const auto extension = path.fromLastOccurrenceOf(".", true, false);

    for (int suffix = 2; used.contains(unique, true); ++suffix)
        unique = stem + " " + juce::String(suffix) + extension;

    used.add(unique);
    return unique;
}

// The folder part of a "/"-separated relative path; empty for a path of one piece.
juce::String parentPath(const juce::String& path)
{
    const auto slash = path.lastIndexOfChar('/');
    return slash < 0 ? juce::String() : path.substring(0, slash);
}

// What an archive entry is to the import: not a preset (folders and files not ending ".vtp", ignored), a preset
// at its relative path, or a preset left out for a reason.
struct ClassifiedEntry
{
    bool isPreset = false;
    juce::String path;   // "/"-separated, empty pieces dropped
    juce::String reason; // set when the preset is left out
};

ClassifiedEntry classifyEntry(const juce::ZipFile::ZipEntry& entry)
{
    const auto name = presetpaths::normalise(entry.filename);
    if (name.endsWithChar('/') || !name.endsWithIgnoreCase(".vtp"))
        return {};

    if (entry.isSymbolicLink)
        return {true, {}, kDroppedLink};

    const auto parts = presetpaths::split(name);
    for (const auto& part : parts)
    {
        if (part == "." || part == "..")
            return {true, {}, kDroppedUnsafePath};
        if (presetpaths::checkName(part, "Entry").failed())
            return {true, {}, kDroppedRefusedName};
    }

    return {true, parts.joinIntoString("/"), {}};
}

juce::String describeEntry(const juce::String& archiveName, const juce::String& reason)
{
    return archiveName.quoted() + " (" + reason + ")";
}

// The presets an archive installs below its bank folder, in archive order, and the preset entries it leaves out.
struct ImportEntries
{
    std::vector<PresetImportTask::Entry> presets;
    juce::StringArray dropped;
    juce::StringArray topFolders; // distinct first pieces of the presets' paths, in order of appearance
    bool presetAtTopLevel = false;
};

// Of two presets for one path the first is kept; so is the first of a file and a folder of one name.
ImportEntries listImportEntries(const juce::ZipFile& zip, const juce::String& topFolder)
{
    ImportEntries result;
    std::set<juce::String> files, folders;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry(i);
        const auto classified = classifyEntry(entry);

        if (!classified.isPreset)
            continue;

        if (classified.reason.isNotEmpty())
        {
            result.dropped.add(describeEntry(entry.filename, classified.reason));
            continue;
        }

        auto parts = presetpaths::split(classified.path);
        if (parts.size() < 2)
            result.presetAtTopLevel = true;
        else
            result.topFolders.addIfNotAlreadyThere(parts[0]);

        if (topFolder.isNotEmpty() && parts.size() > 1 && parts[0] == topFolder)
            parts.remove(0);

        const auto path = parts.joinIntoString("/");
        bool clashes = files.count(path) > 0 || folders.count(path) > 0;
        for (auto folder = parentPath(path); !clashes && folder.isNotEmpty(); folder = parentPath(folder))
            clashes = files.count(folder) > 0;

        if (clashes)
        {
            result.dropped.add(describeEntry(entry.filename, kDroppedDuplicate));
            continue;
        }

        files.insert(path);
        for (auto folder = parentPath(path); folder.isNotEmpty(); folder = parentPath(folder))
            folders.insert(folder);

        result.presets.push_back({i, entry.filename, entry.uncompressedSize, path});
    }

    return result;
}

// "2 entries of the archive <verb>: "a" (link), "b" (duplicate)", naming the first few.
juce::String describeDropped(const juce::StringArray& dropped, const juce::String& verb)
{
    const auto count = dropped.size();
    auto text = juce::String(count) + (count == 1 ? " entry" : " entries") + " of the archive " + verb + ": ";
    juce::StringArray named;

    for (int i = 0; i < juce::jmin(count, kDroppedNamesShown); ++i)
        named.add(dropped[i]);

    text += named.joinIntoString(", ");
    if (count > kDroppedNamesShown)
        text += " and " + juce::String(count - kDroppedNamesShown) + " more";

    return text;
}

// The bank an archive's top folder or file name makes. A name the library lists as it is (a bank folder's own name,
// as an export writes it) comes back unchanged; other names are cleaned like typed ones.
juce::String bankNameFromArchive(const juce::String& base)
{
    const auto trimmed = base.trim();
    if (trimmed.isEmpty() || trimmed == PresetLibrary::allCategoriesName)
        return {};

    juce::String name;
    if (presetpaths::hasOnlyLegalCharacters(base) && presetpaths::checkName(base, "Bank").wasOk())
        name = base;
    else if (const auto cleaned = presetpaths::cleanName(trimmed); presetpaths::checkName(cleaned, "Bank").wasOk())
        name = cleaned;

    // The pseudo-bank names would hide the bank behind the list rows of the same name, so an exported favourites
    // archive becomes its own bank.
    if (name.trim() == PresetLibrary::favoritesName)
        return kImportedFavoritesBankName;
    if (name.trim() == PresetLibrary::allPresetsName)
        return {};

    return name;
}
} // namespace

//======================================================================================================================
// Export.

juce::String PresetLibrary::getArchiveEntryPath(const juce::File& preset) const
{
    const auto rootIndex = findRootForPath(preset);
    const auto* root = rootIndex >= 0 ? &roots.getReference(rootIndex) : nullptr;

    if (selectedBank == favoritesName)
    {
        auto path = getRelativePresetPath(preset);

        if (path.isEmpty())
            path = preset.getFileName();
        else if (root == nullptr || !root->singleBank)
        {
            auto parts = presetpaths::split(path);
            if (parts.size() > 1)
                parts.remove(0);
            path = parts.isEmpty() ? preset.getFileName() : parts.joinIntoString("/");
        }

        return presetpaths::normalise(juce::String(favoritesName) + "/" + path);
    }

    if (selectedBank != allPresetsName)
    {
        juce::File bankFolder;

        for (const auto& r : roots)
            if (bankFolder == juce::File() && r.singleBank && r.bankName == selectedBank)
                bankFolder = r.folder;
        for (const auto& folder : presetFolders)
            if (bankFolder == juce::File() && !folder.isCategoryFolder && folder.bank == selectedBank)
                bankFolder = folder.folder;
        for (const auto& entry : presets)
            if (bankFolder == juce::File() && entry.bank == selectedBank)
                bankFolder = entry.file.getParentDirectory();

        if (bankFolder != juce::File())
        {
            const auto path = presetpaths::normalise(preset.getFullPathName());
            const auto prefix = presetpaths::normalise(bankFolder.getFullPathName()) + "/";

            if (path.startsWithIgnoreCase(prefix))
            {
                const auto inside = path.substring(prefix.length());
                if (inside != preset.getFileName())
                    return selectedBank + "/" + inside;
            }
        }
    }

    auto path = getRelativePresetPath(preset);

    if (path.isEmpty())
        path = preset.getFileName();
    else if (root != nullptr && root->singleBank && root->bankName.isNotEmpty())
        path = root->bankName + "/" + path;

    return presetpaths::normalise(path);
}

juce::Result PresetLibrary::buildPresetArchive(const juce::Array<juce::File>& files, const juce::File& target)
{
    if (files.isEmpty())
        return juce::Result::fail("No presets to export");

    juce::ZipFile::Builder builder;
    juce::StringArray usedPaths;
    int count = 0;

    for (const auto& file : files)
    {
        const auto path = getArchiveEntryPath(file);
        // A preset reached through a link is stored with its bytes: the builder would store the link itself, which no
        // import unpacks.
        const auto source = followLinks(file);

        if (isRegularFile(source) && path.isNotEmpty())
        {
            builder.addFile(source, kArchiveCompressionLevel, makeUniqueEntryPath(path, usedPaths));
            ++count;
        }
    }

    if (count == 0)
        return juce::Result::fail("No presets to export");

    if (target.getParentDirectory().createDirectory().failed())
        return juce::Result::fail("Could not create export folder");

    const auto temporary = makeTemporarySibling(target, ".writing");
    auto stream = std::make_unique<juce::FileOutputStream>(temporary, kStreamBufferBytes);

    if (!stream->openedOk())
        return juce::Result::fail("Could not create preset archive");

    const auto failAndDelete = [&](const juce::String& message)
    {
        stream.reset();
        temporary.deleteFile();
        return juce::Result::fail(message);
    };

    if (!builder.writeToStream(*stream, nullptr))
        return failAndDelete("Could not write preset archive");

    stream->flush();
    if (stream->getStatus().failed())
        return failAndDelete("Could not finish preset archive");

    stream.reset();

    if (!temporary.replaceFileIn(target))
    {
        temporary.deleteFile();
        return juce::Result::fail("Could not replace existing archive");
    }

    setStatusText("Exported " + juce::String(count) + " presets");
    return juce::Result::ok();
}

juce::Array<juce::File> PresetLibrary::getPresetFilesToExport() const
{
    juce::Array<juce::File> files;

    for (const auto& entry : presets)
        if (selectedBank == favoritesName ? entry.favourite : entry.bank == selectedBank)
            files.add(entry.file);

    return files;
}

juce::Result PresetLibrary::buildTemporaryExport(juce::File& temporaryArchive)
{
    if (selectedBank.isEmpty() || selectedBank == allPresetsName)
        return juce::Result::fail("Select a bank to export");

    const auto files = getPresetFilesToExport();
    if (files.isEmpty())
        return juce::Result::fail("No presets to export");

    const auto name = presetpaths::cleanName(settings.getProductName() + " " + selectedBank + " Presets") + ".zip";
    auto archive = presetpaths::literalChild(settings.getTempFolder(), name);

    if (archive.exists())
        archive = archive.getNonexistentSibling(false);

    const auto result = buildPresetArchive(files, archive);
    if (result.wasOk())
        temporaryArchive = archive;

    return result;
}

juce::File PresetLibrary::getExportDestination(const juce::File& temporaryArchive, const juce::File& chosen)
{
    auto destination = chosen.isDirectory() ? chosen.getChildFile(temporaryArchive.getFileName()) : chosen;

    if (!destination.hasFileExtension("zip"))
        destination = destination.withFileExtension(".zip");

    return destination;
}

juce::Result PresetLibrary::copyArchiveTo(const juce::File& temporaryArchive, const juce::File& destination)
{
    if (destination == temporaryArchive)
        return juce::Result::ok();

    if (!temporaryArchive.existsAsFile())
        return juce::Result::fail("Preset archive does not exist");

    if (destination.getParentDirectory().createDirectory().failed())
        return juce::Result::fail("Could not create export folder");

    const auto copy = makeTemporarySibling(destination, ".writing");

    if (!temporaryArchive.copyFileTo(copy))
    {
        copy.deleteFile();
        return juce::Result::fail("Could not write preset archive");
    }

    if (!copy.replaceFileIn(destination))
    {
        copy.deleteFile();
        return juce::Result::fail("Could not replace existing archive");
    }

    return juce::Result::ok();
}

void PresetLibrary::finishPresetExport(const juce::File& temporaryArchive, const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        temporaryArchive.deleteFile();
        return;
    }

    const auto destination = getExportDestination(temporaryArchive, chosen);
    juce::WeakReference<PresetLibrary> weakThis(this);

    const auto install = [weakThis, temporaryArchive, destination]
    {
        const auto result = copyArchiveTo(temporaryArchive, destination);

        if (destination != temporaryArchive)
            temporaryArchive.deleteFile();

        if (result.failed() && weakThis != nullptr)
            weakThis->showBrowserMessage(result.getErrorMessage());
    };

    if (destination == temporaryArchive || !destination.exists())
        return install();

    ask("Replace Archive", "An archive named \"" + destination.getFileName() + "\" already exists. Replace it?",
        [install, temporaryArchive](bool confirmed)
        {
            if (confirmed)
                install();
            else
                temporaryArchive.deleteFile();
        });
}

//======================================================================================================================
// Import.

juce::Result PresetLibrary::checkArchiveReadable(const juce::File& archive)
{
    // A zip file ends with the record that locates its directory: without one there is nothing to read.
    juce::FileInputStream stream(archive);
    const auto size = stream.openedOk() && isRegularFile(archive) ? stream.getTotalLength() : juce::int64(-1);
    if (size < 4)
        return juce::Result::fail(kNotAnArchiveMessage);

    const auto tailBytes = juce::jmin(size, kZipDirectoryEndSearchBytes);
    juce::MemoryBlock tail;
    if (!stream.setPosition(size - tailBytes) ||
        (juce::int64)stream.readIntoMemoryBlock(tail, (ssize_t)tailBytes) != tailBytes)
        return juce::Result::fail(kNotAnArchiveMessage);

    const auto* bytes = static_cast<const juce::uint8*>(tail.getData());
    bool hasDirectoryEnd = false;
    for (auto i = (int)tailBytes - 4; i >= 0 && !hasDirectoryEnd; --i)
        hasDirectoryEnd = bytes[i] == 'P' && bytes[i + 1] == 'K' && bytes[i + 2] == 5 && bytes[i + 3] == 6;

    if (!hasDirectoryEnd)
        return juce::Result::fail(kNotAnArchiveMessage);

    if (juce::ZipFile(archive).getNumEntries() == 0)
        return juce::Result::fail(kEmptyArchiveMessage);

    return juce::Result::ok();
}

juce::Result PresetLibrary::checkArchiveLimits(const juce::File& archive)
{
    juce::ZipFile zip(archive);

    if (zip.getNumEntries() > kMaxArchiveEntries)
        return juce::Result::fail("Preset archive has more than " + juce::String(kMaxArchiveEntries) + " entries");

    juce::int64 unpackedBytes = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        unpackedBytes += juce::jmax(juce::int64(0), zip.getEntry(i)->uncompressedSize);

    if (unpackedBytes > kMaxArchiveUnpackedBytes)
        return juce::Result::fail("Preset archive unpacks to more than " +
                                  juce::String(kMaxArchiveUnpackedBytes / (1024 * 1024)) + " MB");

    return juce::Result::ok();
}

PresetImportPlan PresetLibrary::makeImportPlan(const juce::File& archive, const juce::File& rootFolder) const
{
    PresetImportPlan plan;
    juce::ZipFile zip(archive);
    const auto found = listImportEntries(zip, {});

    if (found.presets.empty())
    {
        plan.droppedEntries = found.dropped;
        return plan;
    }

    if (!found.presetAtTopLevel && found.topFolders.size() == 1)
        plan.topFolder = found.topFolders[0];

    // Leaving the top folder out can only make new duplicates, never remove one: the final list decides.
    plan.droppedEntries = listImportEntries(zip, plan.topFolder).dropped;

    auto bankName =
        bankNameFromArchive(plan.topFolder.isNotEmpty() ? plan.topFolder : archive.getFileNameWithoutExtension());
    if (bankName.isEmpty())
        bankName = kImportedBankName;

    plan.bankName = bankName;
    plan.bankFolder = presetpaths::literalChild(rootFolder, bankName);
    return plan;
}

juce::File PresetLibrary::getImportRootFolder() const
{
    for (const auto& root : roots)
        if (root.editable && !root.singleBank)
            return root.folder;

    return {};
}

void PresetLibrary::importChosenArchive(const juce::File& archive)
{
    const auto rootFolder = getImportRootFolder();

    if (rootFolder == juce::File())
        return showBrowserMessage("No editable preset root");

    if (archive == juce::File())
        return;

    if (isImporting())
        return showBrowserMessage(kImportRunningMessage);

    if (const auto readable = checkArchiveReadable(archive); readable.failed())
        return showBrowserMessage(readable.getErrorMessage());

    if (const auto limits = checkArchiveLimits(archive); limits.failed())
        return showBrowserMessage(limits.getErrorMessage());

    const auto plan = makeImportPlan(archive, rootFolder);

    if (plan.bankName.isEmpty() || plan.bankFolder == juce::File())
        return showBrowserMessage(plan.droppedEntries.isEmpty()
                                      ? juce::String(kEmptyArchiveMessage)
                                      : juce::String(kNothingImportableMessage) + ". " +
                                            describeDropped(plan.droppedEntries, "were left out"));

    for (const auto& row : bankList)
    {
        if (row.name == plan.bankName)
        {
            if (!plan.bankFolder.exists())
                return showBrowserMessage("Bank \"" + plan.bankName + "\" already exists and cannot be overwritten");
            break;
        }
    }

    juce::WeakReference<PresetLibrary> weakThis(this);

    if (!plan.bankFolder.exists())
    {
        if (const auto result = importPresetArchive(archive, plan, false); result.failed())
            showBrowserMessage(result.getErrorMessage());
        return;
    }

    auto question = "Bank \"" + plan.bankName + "\" already exists. Replace it with the imported bank?";
    if (!plan.droppedEntries.isEmpty())
        question << "\n\n" << describeDropped(plan.droppedEntries, "will be left out") << ".";

    ask("Overwrite Bank", question,
        [weakThis, archive, plan](bool confirmed)
        {
            if (!confirmed || weakThis == nullptr)
                return;

            if (const auto result = weakThis->importPresetArchive(archive, plan, true); result.failed())
                weakThis->showBrowserMessage(result.getErrorMessage());
        });
}

juce::Result PresetLibrary::importPresetArchive(const juce::File& archive, const PresetImportPlan& plan,
                                                bool replaceExisting)
{
    if (!archive.existsAsFile())
        return juce::Result::fail("Preset archive does not exist");

    if (plan.bankName.isEmpty() || plan.bankFolder == juce::File())
        return juce::Result::fail(kEmptyArchiveMessage);

    // The bank folder is a plain child of an editable root of bank folders.
    const auto* root = findEditableRootContaining(plan.bankFolder);
    if (root == nullptr || root->singleBank || plan.bankFolder.getParentDirectory() != root->folder ||
        presetpaths::literalChild(root->folder, plan.bankFolder.getFileName()) != plan.bankFolder)
        return juce::Result::fail("Preset bank must be a folder inside the preset folder");

    if (isImporting())
        return juce::Result::fail(kImportRunningMessage);

    if (const auto readable = checkArchiveReadable(archive); readable.failed())
        return readable;

    if (const auto limits = checkArchiveLimits(archive); limits.failed())
        return limits;

    const bool existed = plan.bankFolder.exists();
    if (existed && !replaceExisting)
        return juce::Result::fail("Preset bank already exists");

    auto found = listImportEntries(juce::ZipFile(archive), plan.topFolder);
    if (found.presets.empty())
        return juce::Result::fail(found.dropped.isEmpty() ? juce::String(kNothingImportableMessage)
                                                          : juce::String(kNothingImportableMessage) + ". " +
                                                                describeDropped(found.dropped, "were left out"));

    const auto staging = makeTemporarySibling(plan.bankFolder, ".importing");
    if (staging.createDirectory().failed())
        return juce::Result::fail("Could not create temporary preset bank");

    runningImport = {};
    runningImport.plan = plan;
    runningImport.plan.droppedEntries = found.dropped;
    runningImport.staging = staging;
    runningImport.replaceExisting = replaceExisting;
    runningImport.presetCount = (int)found.presets.size();

    importTask.onProgress = [this](int done, int total) { showImportProgress(done, total); };
    importTask.onFinished = [this](const juce::Result& unpacked) { installImportedBank(unpacked); };
    importTask.startUnpacking(archive, staging, std::move(found.presets), existed ? plan.bankFolder : juce::File());
    showImportProgress(0, runningImport.presetCount);
    return juce::Result::ok();
}

void PresetLibrary::showImportProgress(int done, int total)
{
    setStatusText("Importing presets... " + juce::String(done) + " of " + juce::String(total));
}

void PresetLibrary::installImportedBank(const juce::Result& unpacked)
{
    auto& run = runningImport;
    const auto& plan = run.plan;
    // Failures past the unpacking leave the staging folder to the task to remove, off this thread.
    const auto failAndRemoveStaging = [this](const juce::String& message)
    {
        importTask.releaseStaging();
        runningImport.outcome = juce::Result::fail(message);
        importTask.onFinished = [this](const juce::Result&) { finishImport(runningImport.outcome, {}); };
        importTask.startRemoving(runningImport.staging);
    };

    if (unpacked.failed())
        return finishImport(unpacked, {});

    // The library may have changed while the presets were unpacked.
    const auto* root = findEditableRootContaining(plan.bankFolder);
    if (root == nullptr || root->singleBank || plan.bankFolder.getParentDirectory() != root->folder)
        return failAndRemoveStaging("Preset bank must be a folder inside the preset folder");

    const bool existed = plan.bankFolder.exists();
    if (existed && !run.replaceExisting)
        return failAndRemoveStaging("Preset bank already exists");

    juce::StringArray replacedKeys;

    if (existed)
    {
        replacedKeys = favoriteKeysAmong(importTask.getListedPresets());
        run.backup = makeTemporarySibling(plan.bankFolder, ".backup");

        if (!plan.bankFolder.moveFileTo(run.backup))
            return failAndRemoveStaging("Could not prepare existing preset bank for replacement");
    }

    if (!run.staging.moveFileTo(plan.bankFolder))
    {
        if (existed && !run.backup.moveFileTo(plan.bankFolder))
            return failAndRemoveStaging("Could not install imported preset bank or restore the previous bank at " +
                                        run.backup.getFullPathName());

        return failAndRemoveStaging("Could not install imported preset bank");
    }

    importTask.releaseStaging();

    if (existed)
    {
        forgetPresetsInside(plan.bankFolder, replacedKeys);
        saveFavorites();
    }

    hasCompletedScan = false;
    completedScanSpec.clear();
    completedScanSignature.clear();
    selectedBank = plan.bankName;
    selectedCategory.clear();
    rescanPresets();

    auto text = "Imported " + juce::String(run.presetCount) + " presets";
    if (!plan.droppedEntries.isEmpty())
        text << ". " << describeDropped(plan.droppedEntries, "were left out");

    if (!existed)
        return finishImport(juce::Result::ok(), text);

    // The replaced bank goes on the task's thread; the import ends when it is gone.
    setStatusText(text);
    importTask.onFinished = [this, text](const juce::Result& removed)
    {
        finishImport(removed.wasOk() ? removed
                                     : juce::Result::fail(text + ", but the replaced bank could not be removed from " +
                                                          runningImport.backup.getFullPathName()),
                     text);
    };
    importTask.startRemoving(run.backup);
}

void PresetLibrary::finishImport(const juce::Result& result, const juce::String& successText)
{
    // Entries left out are worth a message of their own, not just the status line.
    const bool leftEntriesOut = !runningImport.plan.droppedEntries.isEmpty();
    lastImportResult = result;
    runningImport = {};

    if (result.failed() || leftEntriesOut)
        showBrowserMessage(result.failed() ? result.getErrorMessage() : successText);
    else
        setStatusText(successText);
}

juce::StringArray PresetLibrary::favoriteKeysAmong(const juce::Array<juce::File>& files) const
{
    // A key ends with its preset's file name: only files named like a favourite need their key worked out.
    std::set<juce::String> favouriteFileNames;
    for (const auto& key : favorites)
        favouriteFileNames.insert(key.fromLastOccurrenceOf("/", false, false));

    juce::StringArray keys;
    for (const auto& file : files)
    {
        if (favouriteFileNames.count(file.getFileName()) == 0)
            continue;

        const auto key = getPresetKey(file);
        if (favorites.contains(key))
            keys.addIfNotAlreadyThere(key);
    }

    return keys;
}

juce::StringArray PresetLibrary::collectFavoriteKeysIn(const juce::File& folder) const
{
    juce::StringArray keys;

    for (const auto& item :
         juce::RangedDirectoryIterator(folder, true, "*.vtp", juce::File::findFiles, juce::File::FollowSymlinks::no))
    {
        const auto key = getPresetKey(item.getFile());
        if (favorites.contains(key))
            keys.addIfNotAlreadyThere(key);
    }

    return keys;
}
} // namespace orvane
