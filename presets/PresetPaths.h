#pragma once

#include <JuceHeader.h>

// Path and name rules of the preset library. Names typed by the user and paths read from archives are outside input:
// JUCE's getChildFile resolves ".." and treats a leading "~" as a home folder, and createLegalFileName keeps ".", ".."
// and "~", so children are built literally here and every path that is written, moved or deleted is checked to lie
// inside its preset root.

namespace presetpaths
{
// Prefix of the temporaries of the file operations; the scanner never enters folders named so.
inline const juce::String temporaryPrefix{".orvane-"};

// Suffixes of the temporaries: a copy being written, an archive being unpacked, a bank set aside while an import
// replaces it, a folder moved aside to be deleted.
inline const juce::String writingSuffix{".writing"};
inline const juce::String importingSuffix{".importing"};
inline const juce::String backupSuffix{".backup"};
inline const juce::String deletingSuffix{".deleting"};
inline const juce::String temporarySuffixes[] = {writingSuffix, importingSuffix, backupSuffix, deletingSuffix};

// The longest file or folder name the file system takes, in UTF-8 bytes.
constexpr int kMaxNameBytes = 255;

// "\" written as "/": preset-system paths are compared in this form.
juce::String normalise(const juce::String& path);

// The pieces of a path split at "/" and "\", empty pieces dropped.
juce::StringArray split(const juce::String& path);

// Natural order ignoring case (digit runs compare by value): every sorted list of the preset system.
int compareNatural(const juce::String& a, const juce::String& b);

// A typed name trimmed, made a legal file name and trimmed again.
juce::String cleanName(const juce::String& typed);

// The one rule for a single name (file or folder) the library creates or takes from an archive, with a message naming
// `what` ("Preset", "Bank", "Category") and the rule. Refused: names made only of dots ("." and ".." are this folder
// and its parent; the directory iterator never lists longer runs, so such a preset or bank would be invisible), names
// beginning with temporaryPrefix (the scanner skips them and the file operations treat them as their own), and names
// longer than kMaxNameBytes. A leading "~" is fine: paths are built with literalChild, which never expands it.
juce::Result checkName(const juce::String& name, const juce::String& what);

// A typed name: refuses, with a message naming `what`, a name that is empty or blank or holds "/" or "\", whose
// cleaned form is empty or fails checkName, or whose cleaned form begins with "~" (typed names stay clear of the
// shell's home-folder shorthand).
juce::Result checkTypedName(const juce::String& typed, const juce::String& what);

// True when cleanName's character rule removes nothing from name (its cut to 128 characters aside).
bool hasOnlyLegalCharacters(const juce::String& name);

// The child of parent named exactly `name`, or an empty File when the name is not one plain path piece (empty, ".",
// "..", or holding a separator).
juce::File literalChild(const juce::File& parent, const juce::String& name);

// The descendant of parent at the "/"-separated relative path, built piece by piece with literalChild; an empty File
// when any piece is not plain.
juce::File literalDescendant(const juce::File& parent, const juce::String& relativePath);

// True when file lies below root and no folder between them is a symbolic link, so a write there stays inside root.
bool isContainedIn(const juce::File& file, const juce::File& root);

// Removes a file, link or folder with everything in it, names made only of dots included (JUCE's iterator skips
// them, so its deleteRecursively leaves such folders behind). Links are removed, never followed. True when nothing of
// it is left.
bool removeRecursively(const juce::File& item);

// What exchangeItems did.
enum class Exchange
{
    exchanged,
    unsupported, // the kernel or the file system cannot swap two names in one step
    failed
};

// Swaps the items at a and b (files or folders, both existing) in one step, so each name holds one of the two at
// every instant: renameat2 with RENAME_EXCHANGE.
Exchange exchangeItems(const juce::File& a, const juce::File& b);
} // namespace presetpaths

// The hidden sibling ".orvane-" + the file's name + suffix, made unique ("2", "3"... before the last extension) when
// something of that name exists. A long name is shortened so the sibling's name stays a legal one.
juce::File makeTemporarySibling(const juce::File& file, const juce::String& suffix);
