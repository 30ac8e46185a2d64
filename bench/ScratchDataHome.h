#pragma once

#include <JuceHeader.h>

#include <cstdlib>

namespace bench
{
// The processor keeps its settings under XDG_DATA_HOME; a benchmark gives it a scratch folder for its lifetime.
struct ScratchDataHome
{
    ScratchDataHome()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("kav41-bench-", "", false))
    {
        folder.createDirectory();
        setenv("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchDataHome() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace bench
