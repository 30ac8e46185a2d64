#include "convolution/Convolver.h"

#include "convolution/ConvolverBackgroundThread.h"

namespace orvane
{
Convolver::Convolver()
{
    backgroundThread = std::make_unique<ConvolverBackgroundThread>(*this);
    backgroundThread->startThread(juce::Thread::Priority::highest);
    backgroundDone.signal();
}

Convolver::~Convolver()
{
    // The thread goes first: it may still be finishing a job on the base's tail stage.
    backgroundThread.reset();
}

void Convolver::startBackgroundProcessing()
{
    backgroundDone.reset();
    backgroundThread->notify();
}

void Convolver::waitForBackgroundProcessing()
{
    backgroundDone.wait(-1);
}
} // namespace orvane
