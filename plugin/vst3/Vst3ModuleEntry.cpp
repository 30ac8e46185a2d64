// The VST3 module's entry and exit as hosts call them: JUCE's client's own entry and exit (compiled under the names
// below, see CMakeLists.txt), which count themselves, and the module's life (ModuleLife.h), counted alike: its FFT
// state and background threads go at the last exit.

#include "processor/ModuleLife.h"

extern "C" bool kav41JuceModuleEntry(void* sharedLibraryHandle);
extern "C" bool kav41JuceModuleExit();

extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle)
{
    if (!kav41JuceModuleEntry(sharedLibraryHandle))
        return false;

    orvane::moduleLife::enter();
    return true;
}

extern "C" __attribute__((visibility("default"))) bool ModuleExit()
{
    // Background threads are stopped and joined before JUCE goes and before the host unloads the code they run.
    orvane::moduleLife::leave();
    return kav41JuceModuleExit();
}
