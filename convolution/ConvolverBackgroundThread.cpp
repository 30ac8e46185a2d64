#include "convolution/ConvolverBackgroundThread.h"

#include "convolution/Convolver.h"

namespace orvane
{
ConvolverBackgroundThread::ConvolverBackgroundThread(Convolver& ownerToUse)
    : juce::Thread("ConvolutionBackground")
    , owner(&ownerToUse)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    signalThreadShouldExit();
    owner->tailJob.stop();
    // The job in flight is one bounded tail block: wait for it rather than kill a thread that is writing the
    // convolver's buffers, which a loaded machine can make late.
    stopThread(-1);
}

void ConvolverBackgroundThread::run()
{
    while (owner->tailJob.waitForJob())
    {
        owner->processBackgroundBlock();
        owner->tailJob.finish();
    }
}
} // namespace orvane
