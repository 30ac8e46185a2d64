#include "convolution/Convolver.h"

#include "convolution/ConvolverBackgroundThread.h"

namespace orvane
{
Convolver::Convolver()
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread>(*this);
    backgroundThread->startThread(juce::Thread::Priority::highest);
}

Convolver::~Convolver()
{
    // The thread goes first: it may still be finishing a job on the base's tail stage.
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    tailJob.post();
}

void Convolver::waitForBackgroundProcessing()
{
    tailJob.waitUntilDone();
}
} // namespace orvane
