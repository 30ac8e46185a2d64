#pragma once

namespace juce
{
// JUCE's own message pump on Linux (what runDispatchLoopUntil runs; that call is compiled out without modal loops):
// handles one message, or returns false at once when none is waiting and returnIfNoPendingMessages is set.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce
