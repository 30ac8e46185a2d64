#include "presets/PresetLibrary.h"

#include <memory>

namespace orvane
{
namespace
{
constexpr int kArchiveCompressionLevel = 9;
constexpr int kStreamBufferBytes = 32768;
const char* const kImportedBankName = "Imported Presets";
const char* const kImportedFavoritesBankName = "Imported Favorites";

// The relative path of an archive entry that is a preset, or empty: links, folders, entries with "." or ".." pieces
// and pieces beginning with "~" are not presets.
juce::String presetEntryPath(const juce::ZipFile::ZipEntry& entry)
{
    if (entry.isSymbolicLink)
        return {};

    const auto name = presetpaths::normalise(entry.filename);
    if (name.endsWithChar('/'))
        return {};

    const auto parts = presetpaths::split(name);
    for (const auto& part : parts)
        if (part == "." || part == ".." || part.startsWithChar('~'))
            return {};

    const auto path = parts.joinIntoString("/");
    return path.endsWithIgnoreCase(".vtp") ? path : juce::String();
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

        if (file.existsAsFile() && path.isNotEmpty())
        {
            builder.addFile(file, kArchiveCompressionLevel, makeUniqueEntryPath(path, usedPaths));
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
    juce::StringArray topFolders;
    bool presetAtTopLevel = false;
    int count = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto path = presetEntryPath(*zip.getEntry(i));
        if (path.isEmpty())
            continue;

        ++count;
        const auto parts = presetpaths::split(path);

        if (parts.size() < 2)
            presetAtTopLevel = true;
        else if (parts[0].isNotEmpty())
            topFolders.addIfNotAlreadyThere(parts[0]);
    }

    if (count == 0)
        return plan;

    if (!presetAtTopLevel && topFolders.size() == 1)
        plan.topFolder = topFolders[0];

    const auto base = (plan.topFolder.isNotEmpty() ? plan.topFolder : archive.getFileNameWithoutExtension()).trim();
    auto bankName = (base.isEmpty() || base == allCategoriesName) ? juce::String() : presetpaths::cleanName(base);

    // Names that cannot be a bank folder ("." "..", "~...") fall back like empty ones; the pseudo-bank names would
    // hide the bank behind the list rows of the same name, so an exported favourites archive becomes its own bank.
    if (presetpaths::checkTypedName(bankName, "Bank").failed())
        bankName = kImportedBankName;
    else if (bankName == favoritesName)
        bankName = kImportedFavoritesBankName;
    else if (bankName == allPresetsName)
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

    if (const auto limits = checkArchiveLimits(archive); limits.failed())
        return showBrowserMessage(limits.getErrorMessage());

    const auto plan = makeImportPlan(archive, rootFolder);

    if (plan.bankName.isEmpty() || plan.bankFolder == juce::File())
        return showBrowserMessage("Preset archive is empty");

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

    ask("Overwrite Bank", "Bank \"" + plan.bankName + "\" already exists. Replace it with the imported bank?",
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
        return juce::Result::fail("Preset archive is empty");

    // The bank folder is a plain child of an editable root of bank folders.
    const auto* root = findEditableRootContaining(plan.bankFolder);
    if (root == nullptr || root->singleBank || plan.bankFolder.getParentDirectory() != root->folder ||
        presetpaths::literalChild(root->folder, plan.bankFolder.getFileName()) != plan.bankFolder)
        return juce::Result::fail("Preset bank must be a folder inside the preset folder");

    juce::ZipFile zip(archive);

    if (zip.getNumEntries() == 0)
        return juce::Result::fail("Preset archive is empty or invalid");

    if (const auto limits = checkArchiveLimits(archive); limits.failed())
        return limits;

    const bool existed = plan.bankFolder.exists();
    if (existed && !replaceExisting)
        return juce::Result::fail("Preset bank already exists");

    const auto staging = makeTemporarySibling(plan.bankFolder, ".importing");
    if (staging.createDirectory().failed())
        return juce::Result::fail("Could not create temporary preset bank");

    const auto failAndClean = [&staging](const juce::String& message)
    {
        staging.deleteRecursively(false);
        return juce::Result::fail(message);
    };

    int count = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry(i);
        auto parts = presetpaths::split(presetEntryPath(*entry));

        if (parts.isEmpty())
            continue;

        if (plan.topFolder.isNotEmpty() && parts.size() > 1 && parts[0] == plan.topFolder)
            parts.remove(0);

        const auto target = presetpaths::literalDescendant(staging, parts.joinIntoString("/"));

        // Of two entries with one path the first wins.
        if (target == juce::File() || !presetpaths::isContainedIn(target, staging) || target.exists())
            continue;

        if (target.getParentDirectory().createDirectory().failed())
            return failAndClean("Could not create preset folder");

        std::unique_ptr<juce::InputStream> input(zip.createStreamForEntry(i));
        bool finished = false;
        {
            juce::FileOutputStream output(target, kStreamBufferBytes);

            if (input == nullptr || !output.openedOk())
                return failAndClean("Could not import preset");

            // Never more than the entry claims, so a false size cannot unpack past the archive's limit.
            const auto written = output.writeFromInputStream(*input, entry->uncompressedSize + 1);
            output.flush();
            finished = written == entry->uncompressedSize && output.getStatus().wasOk();
        }

        if (!finished)
            return failAndClean("Could not finish imported preset");

        target.setLastModificationTime(entry->fileTime);
        ++count;
    }

    if (count == 0)
        return failAndClean("Preset archive contains no importable presets");

    juce::StringArray replacedKeys;
    juce::File backup;

    if (existed)
    {
        replacedKeys = collectFavoriteKeysIn(plan.bankFolder);
        backup = makeTemporarySibling(plan.bankFolder, ".backup");

        if (!plan.bankFolder.moveFileTo(backup))
            return failAndClean("Could not prepare existing preset bank for replacement");
    }

    if (!staging.moveFileTo(plan.bankFolder))
    {
        if (existed && !backup.moveFileTo(plan.bankFolder))
            return failAndClean("Could not install imported preset bank or restore the previous bank at " +
                                backup.getFullPathName());

        return failAndClean("Could not install imported preset bank");
    }

    if (existed)
    {
        backup.deleteRecursively(false);
        forgetPresetsInside(plan.bankFolder, replacedKeys);
        saveFavorites();
    }

    hasCompletedScan = false;
    completedScanSpec.clear();
    completedScanSignature.clear();
    selectedBank = plan.bankName;
    selectedCategory.clear();
    rescanPresets();
    setStatusText("Imported " + juce::String(count) + " presets");
    return juce::Result::ok();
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
