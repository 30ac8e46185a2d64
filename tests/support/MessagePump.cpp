/*
 * Drives the message loop from a test thread. Each step dispatches one waiting message, or sleeps
 * 1 ms when none is waiting, until a deadline passes, the queue is empty, or a condition holds.
 */
#include "support/MessagePump.h"

namespace kav41test
{
void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
}

bool pumpUntil(const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero timeout.
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
    }

    return true;
}
} // namespace kav41test
