/*
 * Checks whether an X display is named, and runs xdotool as a child process while waiting through
 * pumpUntil, so events it makes are delivered meanwhile.
 */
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
        // A process still running at the timeout is killed so none outlives the call, and the
        // result is false.
        process.kill();
        return false;
    }
    return process.getExitCode() == 0;
}
} // namespace kav41test
