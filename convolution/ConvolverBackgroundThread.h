#pragma once

#include <JuceHeader.h>

namespace orvane
{
class Convolver;

// Runs a convolver's tail stage: one job per wake-up, then signals the owner's completion event.
class ConvolverBackgroundThread : public juce::Thread
{
public:
    explicit ConvolverBackgroundThread(Convolver& ownerToUse);
    ~ConvolverBackgroundThread() override;

    void run() override;

private:
    Convolver* owner;

    JUCE_DECLARE_NON_COPYABLE(ConvolverBackgroundThread)
};
} // namespace orvane
