#pragma once

#include <JuceHeader.h>

// Plain value records of the preset library, shared by the library model, its scanner thread, the archive flows and
// the windows that show them.

// One preset root: a folder whose sub-folders are banks (and their sub-folders categories), or a single bank whose
// sub-folders are categories.
struct PresetRoot
{
    juce::File folder;
    juce::String bankName;         // the bank a single-bank root forms; empty otherwise
    juce::String defaultBankLabel; // bank of presets lying directly in a root of bank folders; "Factory" when empty
    bool singleBank = false;
    bool editable = true;
};

// One scanned preset.
struct PresetEntry
{
    juce::File file;
    juce::String name; // file name without extension
    juce::String bank;
    juce::String category; // "All Presets" when the preset lies directly in its bank folder
    juce::String key;      // favourites and scan-signature key
    int rating = 0;        // 0 to 5
    juce::String tags;
    juce::String author;
    bool favourite = false;
    bool editable = true;
};

// A bank or category folder found by the scanner.
struct PresetFolderRecord
{
    juce::File folder;
    juce::String bank;
    juce::String category; // empty for a bank folder
    bool isCategoryFolder = false;
    bool editable = true;
};

// One line of the scan signature: "preset:" or "folder:" followed by a key, with the item's modification time
// (whole seconds, in milliseconds since 1970) and size; 0 and 0 when it cannot be examined. A preset's line also holds
// the part of its time below the second, its inode and its change time (see PresetFileStatus), so a preset rewritten
// in the same second at the same size, or with its time set back, is a changed line; a folder's holds 0 for these.
struct PresetScanCacheEntry
{
    juce::String key;
    juce::int64 modificationTime = 0;
    juce::int64 size = 0;
    juce::int64 modificationNanoseconds = 0;
    juce::uint64 inode = 0;
    juce::int64 changeTimeNanoseconds = 0;

    bool operator==(const PresetScanCacheEntry& other) const
    {
        return key == other.key && modificationTime == other.modificationTime && size == other.size &&
               modificationNanoseconds == other.modificationNanoseconds && inode == other.inode &&
               changeTimeNanoseconds == other.changeTimeNanoseconds;
    }
};

// A row of the bank list or of the category list, with the folder the scan found for it: the bank folder (the root
// itself for a single-bank root), or the category folder. Operations act on that folder, never on a path built from
// the shown name. The folder is empty for "All Presets", "Favorites", a bank of presets lying directly in a root, and
// a category row that stands for no single editable folder (one name shown for several banks).
struct PresetListRow
{
    juce::String name;
    int count = 0;
    juce::String bank; // the bank the folder belongs to
    juce::File folder;
};

// Columns of the preset table, for sorting and inline editing.
enum PresetEditColumn
{
    presetNameColumn = 0,
    presetRatingColumn = 1,
    presetTagsColumn = 2,
    presetAuthorColumn = 3
};

// What an archive becomes on import.
struct PresetImportPlan
{
    juce::String bankName; // empty when the archive holds no preset
    juce::File bankFolder;
    juce::String topFolder; // the single top folder shared by every preset entry, stripped on import; or empty
    juce::StringArray droppedEntries{}; // preset entries left out, each its name quoted and the reason in brackets
};
