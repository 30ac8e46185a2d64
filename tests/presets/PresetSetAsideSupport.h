#pragma once

// What the tests of the sequence a delete and a replace share (set aside, keep, remove) have in common.

#include "presets/PresetLibrary.h"

#include <JuceHeader.h>

namespace presettest
{
// The two operations that set a bank aside and remove it: a replace (an import over the bank) and a delete.
enum class Operation
{
    replace,
    remove
};

// Copies the presets folder aside after each rename and swap of the library's file operations: the disk as a crash
// right after that step leaves it. Without exchangeSupported it refuses the swap, as a file system without it does.
class CrashImageLibrary : public orvane::PresetLibrary
{
public:
    CrashImageLibrary(const juce::File& presetsToCopy, const juce::File& imagesFolder, bool exchangeSupported = true);

    // Also after each rename on a delete's or a replace's thread (each item moved back, the rest renamed to be
    // removed), through their hooks.
    void takeImagesOnTheOperationsThread();

    // Taken in order, by one thread at a time: each rename follows the last.
    juce::Array<juce::File> images;

protected:
    bool renameItem(const juce::File& from, const juce::File& to) override;
    presetpaths::Exchange exchangeItems(const juce::File& a, const juce::File& b) override;

private:
    void takeImage();

    juce::File presets, folder;
    bool canExchange;
};

// Puts a crash image in the place of the presets folder, as the next start finds the disk. True when it is there.
bool restoreCrashImage(const juce::File& image, const juce::File& presets);
} // namespace presettest
