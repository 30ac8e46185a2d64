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
    notify();
    stopThread(kStopTimeoutMs);
}

void ConvolverBackgroundThread::run()
{
    while (!threadShouldExit())
    {
        wait(-1);

        if (threadShouldExit())
            break;

        owner->processBackgroundBlock();
        owner->backgroundDone.signal();
    }
}
} // namespace orvane
