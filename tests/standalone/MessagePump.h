#pragma once

#include <JuceHeader.h>

namespace juce
{
// JUCE's own message pump on Linux (what runDispatchLoopUntil runs; that call is compiled out without modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace kav41test
{
// Delivers the messages (asynchronous updates, change broadcasts, window events) that arrive within the time.
inline void dispatchMessagesFor(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}
} // namespace kav41test
