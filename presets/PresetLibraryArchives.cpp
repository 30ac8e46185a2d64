#include "presets/PresetLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <unordered_set>

namespace orvane
{
namespace
{
constexpr int kArchiveCompressionLevel = 9;
constexpr int kStreamBufferBytes = 32768;
constexpr juce::int64 kZipDirectoryEndSearchBytes = 65535 + 22; // the longest comment and the record itself
const char* const kImportedBankName = "Imported Presets";
const char* const kImportedFavoritesBankName = "Imported Favorites";
const char* const kNotAnArchiveMessage = "Not a readable preset archive";
const char* const kEmptyArchiveMessage = "Preset archive is empty";
const char* const kNothingImportableMessage = "Preset archive contains no importable presets";
const char* const kImportRunningMessage = "A preset import is still running";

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

// Writes target through a ".writing" sibling that takes its place only once write has filled it.
juce::Result writeThroughSibling(const juce::File& target,
                                 const std::function<juce::Result(const juce::File& temporary)>& write)
{
    if (target.getParentDirectory().createDirectory().failed())
        return juce::Result::fail("Could not create export folder");

    // Created empty in one exclusive step, then written: a copy another instance writes keeps its own name.
    const auto temporary = createTemporarySibling(target, presetpaths::writingSuffix,
                                                  [](const juce::File& name)
                                                  {
                                                      const int descriptor =
                                                          ::open(name.getFullPathName().toRawUTF8(),
                                                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                                                      return descriptor >= 0 && ::close(descriptor) == 0;
                                                  });
    if (temporary == juce::File())
        return juce::Result::fail("Could not create preset archive");

    auto result = write(temporary);
    if (result.wasOk() && !temporary.replaceFileIn(target))
        result = juce::Result::fail("Could not replace existing archive");
    if (result.failed())
        temporary.deleteFile();

    return result;
}

// The folder part of a "/"-separated relative path; empty for a path of one piece.
juce::String parentPath(const juce::String& path)
{
    const auto slash = path.lastIndexOfChar('/');
    return slash < 0 ? juce::String() : path.substring(0, slash);
}

// A preset entry of an archive with its relative path, or the reason it is left out.
struct ArchiveEntry : PresetImportTask::Entry
{
    juce::String reason; // empty when the entry is kept
};

// The top folder every kept preset lies below, when there is exactly one; else empty.
juce::String findTopFolder(const std::vector<ArchiveEntry>& presets)
{
    juce::String topFolder;

    for (const auto& info : presets)
    {
        if (info.reason.isNotEmpty())
            continue;

        const auto slash = info.path.indexOfChar('/');
        const auto first = slash < 0 ? juce::String() : info.path.substring(0, slash);

        if (first.isEmpty() || (topFolder.isNotEmpty() && first != topFolder))
            return {};
        topFolder = first;
    }

    return topFolder;
}

// The presets an archive installs below its bank folder, in archive order; each preset entry left out is added to
// dropped, its name quoted and the reason in brackets. Strips topFolder from the paths that begin with it; of two
// presets for one path the first is kept, and so is the first of a file and a folder of one name.
std::vector<PresetImportTask::Entry> arrangeImportEntries(const std::vector<ArchiveEntry>& presets,
                                                          const juce::String& topFolder, juce::StringArray& dropped)
{
    std::vector<PresetImportTask::Entry> kept;
    std::unordered_set<juce::String, AgreedContents::StringHash> files, folders;
    const auto topPrefix = topFolder + "/";

    for (const auto& info : presets)
    {
        auto reason = info.reason;
        const auto path = topFolder.isNotEmpty() && info.path.startsWith(topPrefix)
                              ? info.path.substring(topPrefix.length())
                              : info.path;

        if (reason.isEmpty())
        {
            bool clashes = files.count(path) > 0 || folders.count(path) > 0;
            for (auto folder = parentPath(path); !clashes && folder.isNotEmpty(); folder = parentPath(folder))
                clashes = files.count(folder) > 0;
            if (clashes)
                reason = "duplicate";
        }

        if (reason.isNotEmpty())
        {
            dropped.add(info.archiveName.quoted() + " (" + reason + ")");
            continue;
        }

        files.insert(path);
        auto folder = parentPath(path);
        while (folder.isNotEmpty() && folders.insert(folder).second)
            folder = parentPath(folder);

        kept.push_back({info.index, info.archiveName, info.size, path});
    }

    return kept;
}

juce::String countPresets(int count)
{
    return presetpaths::countOf(count, "preset", "presets");
}

// "2 entries of the archive were left out: "a" (link), "b" (duplicate)", naming the first few; "will be left out" when
// asked before the import.
juce::String describeDropped(const juce::StringArray& dropped, bool beforeImport = false)
{
    const auto count = dropped.size();
    const auto verb = beforeImport ? "will be left out" : count == 1 ? "was left out" : "were left out";
    return presetpaths::countOf(count, "entry", "entries") + " of the archive " + verb + ": " +
           presetpaths::listFirstNames(dropped);
}

// The bank an archive's top folder or file name makes: the name as it is, as an export writes a bank folder's own
// name, under the one rule for names read from an archive (presetpaths::checkName); "Imported Presets" when refused.
juce::String bankNameFromArchive(const juce::String& base)
{
    const auto trimmed = base.trim();
    if (presetpaths::checkName(base, "Bank").failed() || trimmed == PresetLibrary::allCategoriesName ||
        trimmed == PresetLibrary::allPresetsName)
        return kImportedBankName;

    // The pseudo-bank names would hide the bank behind the list rows of the same name, so an exported favourites
    // archive becomes its own bank.
    if (trimmed == PresetLibrary::favoritesName)
        return kImportedFavoritesBankName;

    return base;
}
} // namespace

//======================================================================================================================
// Export.

juce::String PresetLibrary::getArchiveEntryPath(const juce::File& preset) const
{
    const auto* root = roots.findRoot(preset);
    auto path = roots.getRelativePresetPath(preset);

    if (selectedBank == favoritesName)
    {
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
            const auto fullPath = presetpaths::normalise(preset.getFullPathName());
            const auto prefix = presetpaths::normalise(bankFolder.getFullPathName()) + "/";

            if (fullPath.startsWithIgnoreCase(prefix))
            {
                const auto inside = fullPath.substring(prefix.length());
                if (inside != preset.getFileName())
                    return selectedBank + "/" + inside;
            }
        }
    }

    if (path.isEmpty())
        path = preset.getFileName();
    else if (root != nullptr && root->singleBank && root->bankName.isNotEmpty())
        path = root->bankName + "/" + path;

    return presetpaths::normalise(path);
}

juce::Result PresetLibrary::buildPresetArchive(const juce::Array<juce::File>& files, const juce::File& target)
{
    juce::ZipFile::Builder builder;
    juce::StringArray usedPaths;
    int count = 0;

    for (const auto& file : files)
    {
        const auto path = getArchiveEntryPath(file);
        // A preset reached through a link is stored with its bytes: the builder would store the link itself, which no
        // import unpacks.
        const auto source = followLinks(file);

        if (examinePresetFile(source).regular && path.isNotEmpty())
        {
            builder.addFile(source, kArchiveCompressionLevel, makeUniqueEntryPath(path, usedPaths));
            ++count;
        }
    }

    if (count == 0)
        return juce::Result::fail("No presets to export");

    const auto writeArchive = [&builder](const juce::File& temporary)
    {
        juce::FileOutputStream stream(temporary, kStreamBufferBytes);
        if (!stream.openedOk())
            return juce::Result::fail("Could not create preset archive");
        if (!builder.writeToStream(stream, nullptr))
            return juce::Result::fail("Could not write preset archive");

        stream.flush();
        return stream.getStatus().failed() ? juce::Result::fail("Could not finish preset archive") : juce::Result::ok();
    };

    const auto written = writeThroughSibling(target, writeArchive);
    if (written.wasOk())
        setStatusText("Exported " + countPresets(count));
    return written;
}

juce::Result PresetLibrary::buildTemporaryExport(juce::File& temporaryArchive)
{
    if (selectedBank.isEmpty() || selectedBank == allPresetsName)
        return juce::Result::fail("Select a bank to export");

    juce::Array<juce::File> files;
    for (const auto& entry : presets)
        if (selectedBank == favoritesName ? entry.favourite : entry.bank == selectedBank)
            files.add(entry.file);

    const auto name = presetpaths::cleanName(settings.getProductName() + " " + selectedBank + " Presets") + ".zip";
    auto archive = presetpaths::literalChild(settings.getTempFolder(), name);

    if (archive.exists())
        archive = archive.getNonexistentSibling(false);

    const auto result = buildPresetArchive(files, archive);
    if (result.wasOk())
        temporaryArchive = archive;

    return result;
}

juce::Result PresetLibrary::copyArchiveTo(const juce::File& temporaryArchive, const juce::File& destination)
{
    if (destination == temporaryArchive)
        return juce::Result::ok();

    if (!temporaryArchive.existsAsFile())
        return juce::Result::fail("Preset archive does not exist");

    // Written into the copy the sibling made (copyFileTo would remove it and make another in its place).
    return writeThroughSibling(destination,
                               [&temporaryArchive](const juce::File& copy)
                               {
                                   const auto failed = juce::Result::fail("Could not write preset archive");
                                   juce::FileInputStream in(temporaryArchive);
                                   juce::FileOutputStream out(copy, kStreamBufferBytes);
                                   if (!in.openedOk() || !out.openedOk() ||
                                       out.writeFromInputStream(in, -1) != in.getTotalLength())
                                       return failed;
                                   out.flush();
                                   return out.getStatus().wasOk() ? juce::Result::ok() : failed;
                               });
}

void PresetLibrary::finishPresetExport(const juce::File& temporaryArchive, const juce::File& chosen)
{
    if (chosen == juce::File())
    {
        temporaryArchive.deleteFile();
        return;
    }

    auto destination = chosen.isDirectory() ? chosen.getChildFile(temporaryArchive.getFileName()) : chosen;
    if (!destination.hasFileExtension("zip"))
        destination = destination.withFileExtension(".zip");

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

namespace
{
// A regular file (so opening it cannot block, as a pipe's would) that ends with the record locating a zip directory.
juce::Result checkZipFile(const juce::File& archive)
{
    if (!examinePresetFile(archive).regular)
        return juce::Result::fail(kNotAnArchiveMessage);

    juce::FileInputStream stream(archive);
    const auto size = stream.openedOk() ? stream.getTotalLength() : juce::int64(-1);
    if (size < 4)
        return juce::Result::fail(kNotAnArchiveMessage);

    const auto tailBytes = juce::jmin(size, kZipDirectoryEndSearchBytes);
    juce::MemoryBlock tail;
    if (!stream.setPosition(size - tailBytes) ||
        (juce::int64)stream.readIntoMemoryBlock(tail, (ssize_t)tailBytes) != tailBytes)
        return juce::Result::fail(kNotAnArchiveMessage);

    const std::string_view bytes(static_cast<const char*>(tail.getData()), tail.getSize());
    const bool endsWithDirectory = bytes.find(std::string_view("PK\5\6", 4)) != std::string_view::npos;
    return endsWithDirectory ? juce::Result::ok() : juce::Result::fail(kNotAnArchiveMessage);
}

juce::Result checkLimits(const juce::ZipFile& zip)
{
    if (zip.getNumEntries() > PresetLibrary::kMaxArchiveEntries)
        return juce::Result::fail("Preset archive has more than " + juce::String(PresetLibrary::kMaxArchiveEntries) +
                                  " entries");

    juce::int64 unpackedBytes = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        unpackedBytes += juce::jmax(juce::int64(0), zip.getEntry(i)->uncompressedSize);

    if (unpackedBytes > PresetLibrary::kMaxArchiveUnpackedBytes)
        return juce::Result::fail("Preset archive unpacks to more than " +
                                  juce::String(PresetLibrary::kMaxArchiveUnpackedBytes / (1024 * 1024)) + " MB");

    return juce::Result::ok();
}

// Why the import leaves a preset entry out; empty when it is kept.
juce::String findDropReason(const juce::ZipFile::ZipEntry& entry, const juce::StringArray& parts)
{
    if (entry.isSymbolicLink)
        return "link";

    for (const auto& part : parts)
    {
        if (part == "." || part == "..")
            return "unsafe path";
        if (presetpaths::checkName(part, "Entry").failed())
            return "refused name";
    }

    // The scanner would not list it: left out before anything is unpacked.
    if (entry.uncompressedSize > kMaxPresetFileBytes)
        return "larger than " + juce::File::descriptionOfSizeInBytes(kMaxPresetFileBytes);

    return {};
}

// An archive read once for everything the message thread decides: whether it can be imported, and its preset entries
// (names ending ".vtp" that are not folders) in archive order, each with its relative path ("/"-separated, empty
// pieces dropped) or the reason it is left out.
juce::Result readArchive(const juce::File& archive, std::vector<ArchiveEntry>& presets)
{
    if (const auto zipFile = checkZipFile(archive); zipFile.failed())
        return zipFile;

    const juce::ZipFile zip(archive);
    const auto check = zip.getNumEntries() == 0 ? juce::Result::fail(kEmptyArchiveMessage) : checkLimits(zip);

    for (int i = 0; check.wasOk() && i < zip.getNumEntries(); ++i)
    {
        const auto& entry = *zip.getEntry(i);
        const auto name = presetpaths::normalise(entry.filename);
        if (name.endsWithChar('/') || !name.endsWithIgnoreCase(".vtp"))
            continue;

        const auto parts = presetpaths::split(name);
        ArchiveEntry info{{i, entry.filename, entry.uncompressedSize, {}}, findDropReason(entry, parts)};
        if (info.reason.isEmpty())
            info.path = parts.joinIntoString("/");

        presets.push_back(std::move(info));
    }

    return check;
}

// The plan, and in toUnpack the entries it installs.
PresetImportPlan planImport(const juce::File& archive, const std::vector<ArchiveEntry>& entries,
                            const juce::File& rootFolder, std::vector<PresetImportTask::Entry>& toUnpack)
{
    PresetImportPlan plan;
    plan.topFolder = findTopFolder(entries);
    toUnpack = arrangeImportEntries(entries, plan.topFolder, plan.droppedEntries);

    if (toUnpack.empty())
        return plan;

    plan.bankName =
        bankNameFromArchive(plan.topFolder.isNotEmpty() ? plan.topFolder : archive.getFileNameWithoutExtension());
    plan.bankFolder = presetpaths::literalChild(rootFolder, plan.bankName);
    return plan;
}

juce::String describeNothingImportable(const juce::StringArray& dropped)
{
    return dropped.isEmpty() ? juce::String(kNothingImportableMessage)
                             : juce::String(kNothingImportableMessage) + ". " + describeDropped(dropped);
}
} // namespace

PresetImportPlan PresetLibrary::makeImportPlan(const juce::File& archive, const juce::File& rootFolder) const
{
    std::vector<ArchiveEntry> entries;
    std::vector<PresetImportTask::Entry> toUnpack;
    return readArchive(archive, entries).wasOk() ? planImport(archive, entries, rootFolder, toUnpack)
                                                 : PresetImportPlan();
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

    // Read and planned on the task's thread: an archive of thousands of entries takes longer than a message may.
    struct Reading
    {
        PresetImportPlan plan;
        std::vector<PresetImportTask::Entry> toUnpack;
    };
    const auto reading = std::make_shared<Reading>();

    importTask.onProgress = nullptr;
    importTask.onFinished = [this, archive, reading](const juce::Result& read)
    {
        if (read.failed())
            return showBrowserMessage(read.getErrorMessage());
        planChosenImport(archive, reading->plan, std::move(reading->toUnpack));
    };
    importTask.startStep(
        [archive, rootFolder, reading]
        {
            std::vector<ArchiveEntry> entries;
            const auto read = readArchive(archive, entries);
            if (read.wasOk())
                reading->plan = planImport(archive, entries, rootFolder, reading->toUnpack);
            return read;
        });
}

void PresetLibrary::planChosenImport(const juce::File& archive, const PresetImportPlan& plan,
                                     std::vector<PresetImportTask::Entry> toUnpack)
{
    if (plan.bankName.isEmpty() || plan.bankFolder == juce::File())
        return showBrowserMessage(plan.droppedEntries.isEmpty() ? juce::String(kEmptyArchiveMessage)
                                                                : describeNothingImportable(plan.droppedEntries));

    // A link is never replaced through, nor asked about.
    if (plan.bankFolder.isSymbolicLink())
        return showBrowserMessage(describeLinkRefusal("Bank", plan.bankName, "replaced"));

    const auto listed =
        std::any_of(bankList.begin(), bankList.end(), [&plan](const auto& row) { return row.name == plan.bankName; });
    if (listed && !plan.bankFolder.exists())
        return showBrowserMessage("Bank \"" + plan.bankName + "\" already exists and cannot be overwritten");

    if (!plan.bankFolder.exists())
    {
        if (const auto result = startImport(archive, plan, false, std::move(toUnpack), {}); result.failed())
            showBrowserMessage(result.getErrorMessage());
        return;
    }

    askToReplace(archive, plan, std::move(toUnpack));
}

void PresetLibrary::askToReplace(const juce::File& archive, const PresetImportPlan& plan,
                                 std::vector<PresetImportTask::Entry> toUnpack)
{
    // The library holds the question while it waits, so it goes with the library.
    waitingQuestion.reset(new WaitingQuestion{archive, plan, std::move(toUnpack),
                                              juce::Time::getMillisecondCounter() + (juce::uint32)kQuestionScanWaitMs});
    askWaitingQuestion();
}

void PresetLibrary::askWaitingQuestion()
{
    // The question lists the bank as the library shows it once its scan has ended: what the user agrees to replace.
    const auto pastDeadlineMs = (int)(juce::Time::getMillisecondCounter() - waitingQuestion->deadlineMs);
    if (!isScanReady && pastDeadlineMs < 0)
        return startPolling();

    const auto waited = std::move(waitingQuestion);
    const auto& plan = waited->plan;
    juce::WeakReference<PresetLibrary> weakThis(this);

    auto question = "Bank \"" + plan.bankName + "\" already exists. Replace it with the imported bank?";
    if (!plan.droppedEntries.isEmpty())
        question << "\n\n" << describeDropped(plan.droppedEntries, true) << ".";

    // The archive is read again when unpacking: an entry that changed meanwhile fails the import.
    ask("Overwrite Bank", question,
        [weakThis, archive = waited->archive, plan, toUnpack = std::move(waited->toUnpack),
         agreed = listedContentsOf(plan.bankFolder)](bool confirmed) mutable
        {
            if (!confirmed || weakThis == nullptr)
                return;

            if (const auto result = weakThis->startImport(archive, plan, true, std::move(toUnpack), std::move(agreed));
                result.failed())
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

    std::vector<ArchiveEntry> entries;
    if (const auto read = readArchive(archive, entries); read.failed())
        return read;

    auto planned = plan;
    planned.droppedEntries.clear();
    auto toUnpack = arrangeImportEntries(entries, plan.topFolder, planned.droppedEntries);
    // Without a question, what the bank holds when called is what is replaced.
    auto agreed = replaceExisting && plan.bankFolder.isDirectory()
                      ? AgreedContents::readFolder(plan.bankFolder, getExcludedFolderNames())
                      : AgreedContents();
    return startImport(archive, planned, replaceExisting, std::move(toUnpack), std::move(agreed));
}

juce::Result PresetLibrary::startImport(const juce::File& archive, const PresetImportPlan& plan, bool replaceExisting,
                                        std::vector<PresetImportTask::Entry> toUnpack, AgreedContents agreed)
{
    if (!archive.existsAsFile())
        return juce::Result::fail("Preset archive does not exist");

    // The bank folder is a plain child of an editable root of bank folders.
    const auto* root = findEditableRootContaining(plan.bankFolder);
    if (root == nullptr || root->singleBank || plan.bankFolder.getParentDirectory() != root->folder ||
        presetpaths::literalChild(root->folder, plan.bankFolder.getFileName()) != plan.bankFolder)
        return juce::Result::fail("Preset bank must be a folder inside the preset folder");

    if (isImporting())
        return juce::Result::fail(kImportRunningMessage);

    // The name may have become a link since the question.
    if (replaceExisting && plan.bankFolder.isSymbolicLink())
        return juce::Result::fail(describeLinkRefusal("Bank", plan.bankName, "replaced"));

    const bool existed = plan.bankFolder.exists();
    if (existed && !replaceExisting)
        return juce::Result::fail("Preset bank already exists");

    if (toUnpack.empty())
        return juce::Result::fail(describeNothingImportable(plan.droppedEntries));

    // A claim is taken on an item that exists. The folder is made in one exclusive step: two instances importing a
    // bank of one name at once never unpack into one folder.
    const auto staging = createTemporarySibling(plan.bankFolder, presetpaths::importingSuffix,
                                                [this](const juce::File& folder) { return createFolder(folder); });
    if (staging == juce::File())
        return juce::Result::fail("Could not create temporary preset bank");
    auto stagingClaim = std::make_shared<presetpaths::OperationClaim>(staging);

    runningImport = {};
    runningImport.plan = plan;
    runningImport.staging = staging;
    runningImport.stagingClaim = stagingClaim;
    runningImport.replacing = existed;
    runningImport.agreed = std::move(agreed);
    runningImport.presetCount = (int)toUnpack.size();

    importTask.onProgress = [this](int done, int total)
    { setStatusText("Importing presets... " + juce::String(done) + " of " + juce::String(total)); };
    importTask.onFinished = [this](const juce::Result& unpacked) { installImportedBank(unpacked); };
    importTask.hooks.removeStep = removeStep;
    importTask.startUnpacking(archive, staging, std::move(stagingClaim), std::move(toUnpack));
    importTask.onProgress(0, runningImport.presetCount);
    return juce::Result::ok();
}

presetpaths::Exchange PresetLibrary::exchangeItems(const juce::File& a, const juce::File& b)
{
    return presetpaths::exchangeItems(a, b);
}

juce::Result PresetLibrary::swapInStagedBank()
{
    using presetpaths::OperationClaim;
    auto& run = runningImport;
    const auto& bank = run.plan.bankFolder;
    const auto notInstalled = juce::Result::fail("Could not install imported preset bank");

    // Both banks stay claimed through every rename below (a claim follows its folder), so no scan of any instance
    // restores, removes or reports either while they move. A bank another operation is working on is not replaced,
    // nor is one that became a link since the question. The old bank ends set aside under a backup's name, as a
    // deleted folder does, for the rest of the sequence (setAside in PresetSetAside.h).
    if (run.stagingClaim == nullptr || !run.stagingClaim->isHeld())
        run.stagingClaim = std::make_shared<OperationClaim>(run.staging);
    std::shared_ptr<OperationClaim> oldBankClaim;
    if (const auto claimed =
            claimToSetAside(bank, "Bank", run.plan.bankName, notInstalled.getErrorMessage(), "replaced", oldBankClaim);
        claimed.failed())
        return claimed;

    // The staged bank takes a backup's name first: whatever instant a crash strikes, each bank is whole, in its place
    // or set aside, and after the swap the old bank holds the backup's name.
    // Each temporary name is taken by the rename itself, which never replaces: a name another instance took since it
    // was picked gives way to the next number.
    const auto renameStagingTo = [this, &run](const juce::File& name) { return renameItem(run.staging, name); };
    const auto staged = createTemporarySibling(bank, presetpaths::backupSuffix, renameStagingTo);
    if (staged == juce::File())
        return notInstalled;

    run.staging = staged;

    const auto exchange = exchangeItems(run.staging, bank);
    if (exchange == presetpaths::Exchange::exchanged)
    {
        run.backup = run.staging;
        run.backupClaim = std::move(oldBankClaim);
        run.stagingClaim.reset(); // the new bank is in place: free for the next operation
        return juce::Result::ok();
    }
    if (exchange == presetpaths::Exchange::failed)
        return notInstalled;

    // Two renames where the file system cannot swap: between them no bank has the name. The new bank waits under the
    // incoming suffix, so the only backup a crash can leave is the old bank, which a scan restores before it looks at
    // the incoming one.
    const auto incoming = createTemporarySibling(bank, presetpaths::incomingSuffix, renameStagingTo);
    if (incoming == juce::File())
        return notInstalled;

    run.staging = incoming;
    run.backupClaim = std::move(oldBankClaim);
    run.backup = createTemporarySibling(bank, presetpaths::backupSuffix,
                                        [this, &bank](const juce::File& name) { return renameItem(bank, name); });
    if (run.backup == juce::File())
        return juce::Result::fail("Could not prepare existing preset bank for replacement");
    if (renameItem(run.staging, bank))
    {
        run.stagingClaim.reset();
        return juce::Result::ok();
    }
    if (!renameItem(run.backup, bank))
        return juce::Result::fail("Could not install imported preset bank or restore the previous bank at " +
                                  run.backup.getFullPathName());

    return notInstalled;
}

void PresetLibrary::installImportedBank(const juce::Result& unpacked)
{
    if (unpacked.failed())
        return finishImport(unpacked, {});

    auto& run = runningImport;
    const auto& plan = run.plan;
    // The library may have changed while the presets were unpacked, and a bank made meanwhile was never part of the
    // question.
    const auto* root = findEditableRootContaining(plan.bankFolder);
    const bool exists = plan.bankFolder.exists() || plan.bankFolder.isSymbolicLink();
    auto installed = juce::Result::ok();

    if (root == nullptr || root->singleBank || plan.bankFolder.getParentDirectory() != root->folder)
        installed = juce::Result::fail("Preset bank must be a folder inside the preset folder");
    else if (exists && !run.replacing)
        installed = juce::Result::fail("Preset bank already exists");
    else if (!exists && !renameItem(run.staging, plan.bankFolder))
        installed = juce::Result::fail("Could not install imported preset bank");
    else if (exists)
        installed = swapInStagedBank();

    // What was unpacked goes on the task's thread.
    if (installed.failed())
    {
        importTask.onFinished = [this, installed](const juce::Result&) { finishImport(installed, {}); };
        return importTask.startRemoving(run.staging, run.stagingClaim);
    }

    // A replaced bank that went meanwhile (another window deleted it) leaves nothing to replace: the archive installed
    // as a new bank.
    if (!exists)
    {
        run.replacing = false;
        return finishInstalling();
    }

    // What the old bank gained since the question moves into the new one on the task's thread. The library keeps the
    // claim too until the keeping has ended: it tells where the old bank lies then.
    importTask.onFinished = [this](const juce::Result& keeping) { finishInstalling(keeping); };
    run.stagingClaim.reset();
    importTask.startKeeping(run.backup, run.backupClaim, plan.bankFolder, run.agreed);
}

void PresetLibrary::finishInstalling(const juce::Result& keeping)
{
    auto& run = runningImport;
    const auto& plan = run.plan;

    if (run.replacing)
    {
        run.kept = importTask.getKeepOutcome().kept;

        // The stars of the replaced presets go, and no imported preset inherits one; a preset kept carries its star
        // to where it now lies.
        const auto prefix = childKeyPrefixOf(plan.bankFolder);
        juce::StringArray replacedKeys, keptStars;
        for (const auto& key : favorites)
            if (key.startsWith(prefix))
                replacedKeys.add(key);
        for (int i = 0; i < run.kept.presetsFrom.size(); ++i)
            if (favorites.contains(prefix + run.kept.presetsFrom[i]))
                keptStars.add(prefix + run.kept.presetsTo[i]);

        forgetPresetsInside(plan.bankFolder, replacedKeys);
        for (const auto& key : keptStars)
            addFavoriteKey(favorites, key);
        saveFavorites();
    }

    hasCompletedScan = false;
    completedScanSpec.clear();
    completedScanSignature.clear();
    selectedBank = plan.bankName;
    selectedCategory.clear();
    rescanPresets();

    auto text = "Imported " + countPresets(run.presetCount);
    if (!plan.droppedEntries.isEmpty())
        text << ". " << describeDropped(plan.droppedEntries);
    if (const auto kept = describeKept(run.kept, "bank", "the import", "the import holds"); kept.isNotEmpty())
        text << ". " << kept;

    if (!run.replacing)
        return finishImport(juce::Result::ok(), text);

    // Something saved during the import could not be moved out of the old bank: it stays, set aside (wherever it was
    // moved meanwhile), for the scan to report.
    const auto backupAt = run.backupClaim != nullptr ? run.backupClaim->findItem(run.backup) : run.backup;
    run.backupClaim.reset();
    const auto& outcome = importTask.getKeepOutcome();
    if (!run.kept.all && !outcome.stopped)
    {
        const auto why = keeping.failed() ? " (" + keeping.getErrorMessage() + ")" : juce::String();
        return finishImport(juce::Result::fail(text +
                                               ", but what was saved into the bank during the import could not all "
                                               "be moved into it" +
                                               why + ": the replaced bank is kept at " + backupAt.getFullPathName()),
                            text);
    }
    if (outcome.deleting == juce::File())
        return finishImport(juce::Result::fail(text + ", but the replaced bank could not be removed from " +
                                               backupAt.getFullPathName()),
                            text);

    // The replaced bank goes on the task's thread; the import ends when it is gone.
    setStatusText(text);
    importTask.onFinished = [this, text, deleting = outcome.deleting](const juce::Result& removed)
    {
        finishImport(removed.wasOk() ? removed
                                     : juce::Result::fail(text + ", but the replaced bank could not be removed from " +
                                                          deleting.getFullPathName()),
                     text);
    };
    importTask.startRemoving(outcome.deleting, outcome.deletingClaim);
}

void PresetLibrary::finishImport(const juce::Result& result, const juce::String& successText)
{
    // Entries left out and presets kept are worth a message of their own, not just the status line.
    const bool worthAMessage = !runningImport.plan.droppedEntries.isEmpty() || runningImport.kept.presets > 0;
    lastImportResult = result;
    runningImport = {};

    if (result.failed() || worthAMessage)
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

        const auto key = roots.getPresetKey(file);
        if (favorites.contains(key))
            keys.addIfNotAlreadyThere(key);
    }

    return keys;
}
} // namespace orvane
