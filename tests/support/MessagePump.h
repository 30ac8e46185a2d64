#pragma once

#include <JuceHeader.h>

#include <functional>

namespace juce
{
// JUCE's own dispatch step on Linux (its plug-in message thread runs on it; runDispatchLoopUntil is compiled out
// without modal loops).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace kav41test
{
// Runs the message loop (timers, asynchronous messages, window events, animations) for the given time.
void pumpMessages(int milliseconds);

// Delivers the messages already waiting, and those they post in turn, without waiting for more.
void dispatchPendingMessages();

// Runs the message loop until the condition holds (true) or the time is up (false). Timers on a loaded machine fire
// late, so tests wait for what must eventually happen rather than for a fixed time.
bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 10000);
} // namespace kav41test
