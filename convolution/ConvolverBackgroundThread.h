#pragma once

#include <juce_core/juce_core.h>

namespace orvane
{
class Convolver;

// Runs a convolver's tail stage: one job per hand-over from the owner's audio thread, until the owner stops it.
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
