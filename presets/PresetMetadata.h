#pragma once

#include <JuceHeader.h>

// The rating, tags and author of a preset, stored in a metadata element inside the preset file next to the state.
struct PresetMetadataInfo
{
    int rating = 0; // 0 to 5
    juce::String tags;
    juce::String author;
};

// Reads the metadata element (or, in older presets, the root attributes); zero and empty texts when absent or when
// the file is not XML.
PresetMetadataInfo readPresetMetadata(const juce::File& preset);

// Writes the metadata element, leaving the rest of the document as it was parsed. Fails with "Preset is not valid
// XML" or "Could not write preset metadata".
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
