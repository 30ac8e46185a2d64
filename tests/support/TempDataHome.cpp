#include "support/TempDataHome.h"

#include <cstdlib>

namespace kav41test
{
namespace
{
// Test executables run side by side: the folder is created atomically under a unique name, so two processes can never
// share one and delete each other's files.
juce::File makeUniqueFolder()
{
    auto pattern = juce::File::getSpecialLocation(juce::File::tempDirectory)
                       .getChildFile("kav41-data-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp(pattern.data()) == nullptr)
        return juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("kav41-data-", "");
    return juce::File(pattern);
}
} // namespace

TempDataHome::TempDataHome()
    : root(makeUniqueFolder())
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
