#pragma once

#include <JuceHeader.h>

namespace juce
{
// JUCE's own dispatch step on Linux.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

// What a host process that loads the VST3 module does between calls into it, and how many threads it runs. For the
// console apps that host the module with a JUCE of their own (the shared test support links the module's code).
namespace kav41host
{
// Runs the host's message loop (timers, asynchronous messages, window events) for the given time.
inline void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

// Threads of the whole process, the module's included.
inline int threadCount()
{
    return juce::File("/proc/self/task").getNumberOfChildFiles(juce::File::findDirectories);
}
} // namespace kav41host
