/*
 * Snapshots the presets folder after each successful rename or exchange, so a test can put back
 * the disk as a crash at that step leaves it.
 */
#include "PresetSetAsideSupport.h"

namespace presettest
{
CrashImageLibrary::CrashImageLibrary(const juce::File& presetsToCopy, const juce::File& imagesFolder,
                                     bool exchangeSupported)
    : presets(presetsToCopy)
    , folder(imagesFolder)
    , canExchange(exchangeSupported)
{
}

void CrashImageLibrary::takeImagesOnTheOperationsThread()
{
    afterDeletionRename = [this] { takeImage(); };
    getImportHooks().afterRename = [this] { takeImage(); };
}

bool CrashImageLibrary::renameItem(const juce::File& from, const juce::File& to)
{
    const bool renamed = PresetLibrary::renameItem(from, to);
    if (renamed)
        takeImage();
    return renamed;
}

presetpaths::Exchange CrashImageLibrary::exchangeItems(const juce::File& a, const juce::File& b)
{
    // Answers unsupported without touching either item, so the library must take another path.
    if (!canExchange)
        return presetpaths::Exchange::unsupported;

    const auto exchanged = PresetLibrary::exchangeItems(a, b);
    if (exchanged == presetpaths::Exchange::exchanged)
        takeImage();
    return exchanged;
}

void CrashImageLibrary::takeImage()
{
    // Names count up from the number of images already taken: the first is "crash image 0", the
    // third "crash image 2".
    const auto image = folder.getChildFile("crash image " + juce::String(images.size()));
    presets.copyDirectoryTo(image);
    images.add(image);
}

bool restoreCrashImage(const juce::File& image, const juce::File& presets)
{
    // When the delete fails, the image is never moved.
    return presets.deleteRecursively() && image.moveFileTo(presets);
}
} // namespace presettest
