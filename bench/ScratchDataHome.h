#pragma once

#include <JuceHeader.h>

#include <cstdlib>

namespace bench
{
// The processor keeps its settings under XDG_DATA_HOME; a benchmark gives it a scratch folder for its lifetime, with a
// young notifications cache, so no processor asks the maker's service.
struct ScratchDataHome
{
    ScratchDataHome()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("kav41-bench-", "", false))
    {
        folder.createDirectory();
        setenv("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
        folder.getChildFile("Vantreo/Temp/News/KAV-41.vtn").create();
    }

    ~ScratchDataHome() { folder.deleteRecursively(); }

    juce::File folder;
};
} // namespace bench
