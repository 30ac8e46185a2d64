#pragma once

#include "convolution/DoubleConvolver.h"
#include "dsp/LockFreeJobHandOver.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace orvane
{
class ConvolverBackgroundThread;

// The three-stage convolver with its tail stage on a "ConvolutionBackground" thread. The audio thread hands over one
// tail job per T samples without a lock, and waits only if the previous job is still running.
class Convolver : public DoubleConvolver
{
public:
    Convolver();
    ~Convolver() override;

    void startBackgroundProcessing() override;
    void waitForBackgroundProcessing() override;

private:
    friend class ConvolverBackgroundThread;

    std::unique_ptr<ConvolverBackgroundThread> backgroundThread;
    LockFreeJobHandOver tailJob;

    JUCE_DECLARE_NON_COPYABLE(Convolver)
};
} // namespace orvane
