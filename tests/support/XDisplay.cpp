#include "support/XDisplay.h"

#include "support/MessagePump.h"

#include <JuceHeader.h>

namespace kav41test
{
bool hasXDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

bool runXdotool(const std::vector<std::string>& arguments, int timeoutMilliseconds)
{
    juce::StringArray command{"xdotool"};
    for (const auto& argument : arguments)
        command.add(argument);

    juce::ChildProcess process;
    if (!process.start(command, 0))
        return false;

    if (!pumpUntil([&process] { return !process.isRunning(); }, timeoutMilliseconds))
    {
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}

bool clickOnScreen(int x, int y)
{
    // No --sync: it waits for a motion event, which never comes when the pointer is already there. The button is held
    // for a moment, as a hand holds it: JUCE asks the X server for the buttons held while it handles a press (a popup
    // menu counts a press only when the server still reports the button down), and the message loop runs meanwhile.
    return runXdotool(
        {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1", "sleep", "0.1", "mouseup", "1"});
}
} // namespace kav41test
