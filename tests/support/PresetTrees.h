#pragma once

#include <JuceHeader.h>

#include <map>
#include <vector>

// Preset folders on disk as the preset tests compare them, and the rows whose names differ from a neighbour's only in
// what cleaning a typed name would change.
namespace kav41test
{
// Every file and folder below a folder by relative path (folders end with "/"), with each file's bytes; links are
// listed, never followed.
using Tree = std::map<juce::String, juce::MemoryBlock>;
Tree snapshotTree(const juce::File& folder);

// snapshotTree without what lies in the folder at relativePath.
Tree treeOutside(const juce::File& folder, const juce::String& relativePath);

// A bank or category row beside a neighbour whose name it cleans to or shares a prefix with, as the lists show it.
struct AwkwardRow
{
    juce::String bank, category; // category empty for a bank row
    juce::StringArray presets;   // the whole library, relative to the presets folder
};
std::vector<AwkwardRow> awkwardRows();

// The row's folder relative to the presets folder.
juce::String relativeFolder(const AwkwardRow& row);

// The row for a test's messages, long names shortened.
juce::String describe(const AwkwardRow& row);
} // namespace kav41test
