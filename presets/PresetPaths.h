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

// "\" written as "/": preset-system paths are compared in this form.
juce::String normalise(const juce::String& path);

// The pieces of a path split at "/" and "\", empty pieces dropped.
juce::StringArray split(const juce::String& path);

// Natural order ignoring case (digit runs compare by value): every sorted list of the preset system.
int compareNatural(const juce::String& a, const juce::String& b);

// A typed name trimmed, made a legal file name and trimmed again.
juce::String cleanName(const juce::String& typed);

// Refuses, with a message naming `what` ("Preset", "Bank", "Category"), a typed name that is empty or blank, holds
// "/" or "\", or cleans to nothing, ".", ".." or a name beginning with "~".
juce::Result checkTypedName(const juce::String& typed, const juce::String& what);

// The child of parent named exactly `name`, or an empty File when the name is not one plain path piece (empty, ".",
// "..", or holding a separator).
juce::File literalChild(const juce::File& parent, const juce::String& name);

// The descendant of parent at the "/"-separated relative path, built piece by piece with literalChild; an empty File
// when any piece is not plain.
juce::File literalDescendant(const juce::File& parent, const juce::String& relativePath);

// True when file lies below root and no folder between them is a symbolic link, so a write there stays inside root.
bool isContainedIn(const juce::File& file, const juce::File& root);
} // namespace presetpaths

// The hidden sibling ".orvane-" + the file's name + suffix, made unique ("2", "3"... before the last extension) when
// something of that name exists; the file's name is shortened when the sibling's would not fit a file name. Suffixes in
// use: ".writing", ".importing", ".backup", ".deleting".
juce::File makeTemporarySibling(const juce::File& file, const juce::String& suffix);
