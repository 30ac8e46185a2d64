#pragma once

#include <JuceHeader.h>

namespace kav41test
{
// Points XDG_DATA_HOME and HOME at fresh temporary folders for the lifetime of the object, so tests never touch the
// user's real data folder. The previous values come back afterwards.
class TempDataHome
{
public:
    TempDataHome();
    ~TempDataHome();

    juce::File xdgFolder() const { return root.getChildFile("xdg"); }
    juce::File homeFolder() const { return root.getChildFile("home"); }
    // The maker's data folder as the settings code resolves it under xdgFolder().
    juce::File dataFolder() const { return xdgFolder().getChildFile("Vantreo"); }

    static void set(const char* name, const juce::String& value);

private:
    juce::File root;
    juce::String oldXdg, oldHome;
    bool hadXdg, hadHome;
};
} // namespace kav41test
