#include "convolution/ConvolverBackgroundThread.h"

#include "convolution/Convolver.h"

namespace orvane
{
namespace
{
constexpr int kStopTimeoutMs = 1000;
}

ConvolverBackgroundThread::ConvolverBackgroundThread(Convolver& ownerToUse)
    : juce::Thread("ConvolutionBackground")
    , owner(&ownerToUse)
{
}

ConvolverBackgroundThread::~ConvolverBackgroundThread()
{
    signalThreadShouldExit();
    owner->tailJob.stop();
    stopThread(kStopTimeoutMs);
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
