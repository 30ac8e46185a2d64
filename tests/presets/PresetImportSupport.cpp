/*
 * Helpers for the preset tests: they start an import and run the message loop until it is over,
 * write a bank archive, and list a folder's whole tree. importAndWait returns a start failure at
 * once, and returns the library's last result only after the wait reports the import done.
 */
#include "PresetImportSupport.h"

#include "PresetTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>

namespace presettest
{
namespace
{
// Appends relative plus name for each entry, descending depth first; a folder that cannot be
// opened adds nothing.
void listInto(const juce::String& folderPath, const juce::String& relative, juce::StringArray& names)
{
    auto* dir = opendir(folderPath.toRawUTF8());
    if (dir == nullptr)
        return;

    while (const auto* item = readdir(dir))
    {
        const juce::String name(juce::CharPointer_UTF8(item->d_name));
        if (name == "." || name == "..")
            continue;

        const auto path = folderPath + "/" + name;
        struct stat info;
        // lstat describes a link itself, so a link to a folder is listed as a plain name and never
        // descended into; a failed lstat also counts as not a folder.
        const bool isFolder = lstat(path.toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
        names.add(relative + name + (isFolder ? "/" : ""));

        if (isFolder)
            listInto(path, relative + name + "/", names);
    }

    closedir(dir);
}
} // namespace

bool waitForImport(orvane::PresetLibrary& library)
{
    constexpr int kImportTimeoutMs = 60000;
    return LibraryFixture::pumpUntil([&] { return !library.isImporting(); }, kImportTimeoutMs);
}

juce::Result importAndWait(orvane::PresetLibrary& library, const juce::File& archive, const PresetImportPlan& plan,
                           bool replaceExisting)
{
    const auto started = library.importPresetArchive(archive, plan, replaceExisting);
    if (started.failed())
        return started;

    if (!waitForImport(library))
        return juce::Result::fail("The import did not finish");

    return library.lastImportResult;
}

void importChosenAndWait(orvane::PresetLibrary& library, const juce::File& archive)
{
    library.importChosenArchive(archive);
    waitForImport(library);
}

juce::StringArray listEverything(const juce::File& folder)
{
    juce::StringArray names;
    listInto(folder.getFullPathName(), {}, names);
    // Sorted so the order never depends on readdir's; false keeps the sort case-sensitive.
    names.sort(false);
    return names;
}
juce::File writeBankArchive(const juce::File& archive, int presetCount, const juce::String& text)
{
    juce::ZipFile::Builder builder;
    // Presets spread over ten categories: preset 13 goes to "Pads/Category 3/Preset 13.vtp",
    // stored with compression level 0.
    for (int i = 0; i < presetCount; ++i)
        builder.addEntry(new juce::MemoryInputStream(text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 0,
                         "Pads/Category " + juce::String(i % 10) + "/Preset " + juce::String(i) + ".vtp",
                         juce::Time::getCurrentTime());

    // Deleted first because FileOutputStream appends to an existing file.
    archive.deleteFile();
    juce::FileOutputStream out(archive);
    builder.writeToStream(out, nullptr);
    return archive;
}
} // namespace presettest
