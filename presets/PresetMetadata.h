#pragma once

#include "presets/PresetPaths.h"
#include "processor/PresetFileLimits.h"

#include <JuceHeader.h>

// The rating, tags and author of a preset, stored in a metadata element inside the preset file next to the state.
struct PresetMetadataInfo
{
    int rating = 0; // 0 to 5
    juce::String tags;
    juce::String author;
};

// What the library reads of a preset file for its metadata. The metadata element is the root's first child, so it lies
// in this head however long the state after it is.
constexpr size_t kPresetMetadataHeadBytes = 64 * 1024; // read from the start of a preset for its metadata

// Reads the metadata element (or, in older presets, the root attributes) from the first kPresetMetadataHeadBytes of
// the file. A file that fits is parsed whole. Of a longer one, the root's start tag and the children that begin in
// that head are looked at: a metadata element beyond it counts as absent, so the root attributes are read as for a
// file without the element. Zero and empty texts when absent, when the file is not XML or not a regular file.
// Entities are never read from other files.
PresetMetadataInfo readPresetMetadata(const juce::File& preset);

// Writes the metadata element as the root's first child, leaving the rest of the document as it was parsed. Fails,
// leaving the file as it was, with "Preset is not valid XML" (also for a file that is not regular or is larger than
// kMaxPresetFileBytes), "Preset metadata would not be readable in this preset" (readPresetMetadata would not give it
// back, as when the root's start tag is longer than the head it reads) or "Could not write preset metadata".
juce::Result writePresetMetadata(const juce::File& preset, const PresetMetadataInfo& metadata);

// The attribute of exactly this name, else the first whose name matches ignoring case, else empty.
juce::String getAttributeIgnoringCase(const juce::XmlElement& element, const juce::String& name);

// Appends a non-empty key that is not yet in the list (compared with case).
void addFavoriteKey(juce::StringArray& favorites, const juce::String& key);

// The favourites file: "Preset" children (tag compared ignoring case) of any root, attribute "path"; non-empty values
// once each. A missing or unreadable file gives an empty list.
juce::StringArray readFavoritesFile(const juce::File& file);
// Writes root "VantreoPresetFavorites" with one "Preset" child per key, replacing the file whole.
bool writeFavoritesFile(const juce::File& file, const juce::StringArray& favorites);
