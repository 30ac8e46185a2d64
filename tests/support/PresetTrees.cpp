/*
 * Snapshots a folder recursively as a map from relative path to file bytes, and provides rows of
 * awkward bank and category names for preset tests. A snapshot can leave out everything under one
 * relative folder. Rows give the folder each names and a short label for test output.
 */
#include "support/PresetTrees.h"

namespace kav41test
{
Tree snapshotTree(const juce::File& folder)
{
    // An empty relative path excludes nothing.
    return treeOutside(folder, {});
}

Tree treeOutside(const juce::File& folder, const juce::String& relativePath)
{
    Tree tree;

    for (const auto& item : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories,
                                                          juce::File::FollowSymlinks::no))
    {
        const auto file = item.getFile();
        // Directories get a trailing "/" and empty bytes. Symbolic links are not followed, and
        // they are also recorded with empty bytes.
        const auto path = file.getRelativePathFrom(folder) + (item.isDirectory() ? "/" : "");
        // A directory's own path also starts with relativePath + "/", so "Pads" removes both
        // "Pads/" and everything under it.
        if (relativePath.isNotEmpty() && path.startsWith(relativePath + "/"))
            continue;

        juce::MemoryBlock bytes;
        if (file.existsAsFile() && !file.isSymbolicLink())
            file.loadFileAsData(bytes);
        tree[path] = bytes;
    }

    return tree;
}

std::vector<AwkwardRow> awkwardRows()
{
    // The long name shares its first 128 characters with the prefix and is two characters longer,
    // 130 in all.
    const auto prefix = juce::String::repeatedString("b", 128);
    const auto longName = prefix + "bb";
    const auto nearlyFull = juce::String::repeatedString("x", 250); // bytes: the file systems allow 255

    return {
        {"Pads#", {}, {"Pads/a.vtp", "Pads#/b.vtp"}},
        {"Pads ", {}, {"Pads/a.vtp", "Pads /b.vtp"}},
        {longName, {}, {prefix + "/a.vtp", longName + "/b.vtp"}},
        {nearlyFull, {}, {"Pads/a.vtp", nearlyFull + "/b.vtp"}},
        {"Pads", "Warm#", {"Pads/Warm/a.vtp", "Pads/Warm#/b.vtp"}},
        {"Pads", "Warm:", {"Pads/Warm/a.vtp", "Pads/Warm:/b.vtp"}},
        {"Pads", "All Categories", {"Pads/All Categories/b.vtp", "Pads/a.vtp", "Pads/Warm/c.vtp"}},
        // As importing the archive {Shared/All Categories/b.vtp, Shared/a.vtp} lays it out.
        {"Shared", "All Categories", {"Shared/All Categories/b.vtp", "Shared/a.vtp"}},
    };
}

juce::String relativeFolder(const AwkwardRow& row)
{
    // For example, bank "Pads" with category "Warm#" gives "Pads/Warm#". With no category, the
    // result is the bank alone.
    return row.category.isEmpty() ? row.bank : row.bank + "/" + row.category;
}

juce::String describe(const AwkwardRow& row)
{
    // Banks longer than 20 characters are shortened, so the 130-character name reads
    // bbbbbbbb...(130). Shorter banks are quoted, and a category is appended in quotes.
    return (row.bank.length() > 20 ? row.bank.substring(0, 8) + "...(" + juce::String(row.bank.length()) + ")"
                                   : "\"" + row.bank + "\"") +
           (row.category.isEmpty() ? "" : " / \"" + row.category + "\"");
}
} // namespace kav41test
