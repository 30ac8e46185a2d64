#include "processor/ModuleLife.h"

#include "convolution/FftPlanner.h"
#include "processor/ModuleThreads.h"

#include <mutex>

namespace orvane::moduleLife
{
namespace
{
// Held through the last exit's wait, so an entry meanwhile finds the module whole again only once it is over.
std::mutex lifeLock;
int entries = 0; // guarded by lifeLock
} // namespace

void enter()
{
    const std::lock_guard<std::mutex> guard(lifeLock);
    if (entries == 0)
        FftPlanner::holdForModule();
    ++entries;
}

void leave()
{
    const std::lock_guard<std::mutex> guard(lifeLock);
    if (entries == 0 || --entries > 0)
        return;

    moduleThreads::stopAndJoinAll(moduleThreads::kModuleExitWaitMs);
    FftPlanner::releaseModuleHold();
}
} // namespace orvane::moduleLife
