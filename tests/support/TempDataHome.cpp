#include "support/TempDataHome.h"

#include <cstdlib>

namespace kav41test
{
TempDataHome::TempDataHome()
    : root(juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("kav41-data-", "", false))
    , hadXdg(std::getenv("XDG_DATA_HOME") != nullptr)
    , hadHome(std::getenv("HOME") != nullptr)
{
    oldXdg = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    oldHome = juce::SystemStats::getEnvironmentVariable("HOME", {});
    xdgFolder().createDirectory();
    homeFolder().createDirectory();
    set("XDG_DATA_HOME", xdgFolder().getFullPathName());
    set("HOME", homeFolder().getFullPathName());
}

TempDataHome::~TempDataHome()
{
    if (hadXdg)
        set("XDG_DATA_HOME", oldXdg);
    else
        unsetenv("XDG_DATA_HOME");

    if (hadHome)
        set("HOME", oldHome);
    else
        unsetenv("HOME");

    root.deleteRecursively();
}

void TempDataHome::set(const char* name, const juce::String& value)
{
    setenv(name, value.toRawUTF8(), 1);
}
} // namespace kav41test
