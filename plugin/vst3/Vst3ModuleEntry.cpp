// The VST3 module's entry and exit as hosts call them: JUCE's client's own entry and exit (compiled under the names
// below, see CMakeLists.txt), and the module's FFT state held from entry to exit. That state also lives while an
// instance's plans do, so it goes when the later of the two ends.

#include "convolution/FftPlanner.h"
#include "processor/ModuleThreads.h"

extern "C" bool kav41JuceModuleEntry(void* sharedLibraryHandle);
extern "C" bool kav41JuceModuleExit();

extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle)
{
    if (!kav41JuceModuleEntry(sharedLibraryHandle))
        return false;

    orvane::FftPlanner::holdForModule();
    return true;
}

extern "C" __attribute__((visibility("default"))) bool ModuleExit()
{
    // Background threads are asked to stop and joined before the host unloads the code they run.
    orvane::moduleThreads::stopAndJoinAll();
    orvane::FftPlanner::releaseModuleHold();
    return kav41JuceModuleExit();
}
