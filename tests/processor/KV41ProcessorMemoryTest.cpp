// Memory of the product processor over a host's life: no instance leaks, and memory freed by released instances goes
// back to the system rather than staying resident.

#include "processor/KV41ProcessorTestSupport.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using kav41test::heapInUseMegabytes;
using kav41test::ProcessorTest;
using kav41test::residentMegabytes;

class KV41ProcessorMemory : public ProcessorTest
{
protected:
    // Constructed, prepared and rendering, as a host leaves an instance in a session.
    static std::unique_ptr<KV41Processor> startInstance()
    {
        auto processor = std::make_unique<KV41Processor>();
        prepare(*processor, 48000.0, 512);
        playChord(*processor, 8, 512);
        return processor;
    }
};
} // namespace

TEST_F(KV41ProcessorMemory, TwentyCreateDestroyCyclesLeaveTheHeapFlat)
{
    withoutNoise();
    startInstance().reset(); // the first instance fills the process's one-time caches
    const double heapBefore = heapInUseMegabytes();

    for (int cycle = 0; cycle < 20; ++cycle)
        startInstance().reset();

    // One instance holds about 8 MB of its own; a leak of even a small part of it per cycle would add up to megabytes.
    EXPECT_LT(heapInUseMegabytes() - heapBefore, 0.5);
}

TEST_F(KV41ProcessorMemory, ReleasingEveryInstanceReturnsItsMemoryToTheSystem)
{
    withoutNoise();
    ASSERT_EQ(ReleasedMemoryReturn::getLiveCount(), 0);
    const double residentBefore = residentMegabytes();

    std::vector<std::unique_ptr<KV41Processor>> session;
    for (int i = 0; i < 6; ++i)
        session.push_back(startInstance());
    EXPECT_EQ(ReleasedMemoryReturn::getLiveCount(), 6);
    const double residentWithSession = residentMegabytes();

    session.clear();
    const double residentAfter = residentMegabytes();

    // Six instances hold about 50 MB; kept by the allocator, most of it would stay resident after release.
    EXPECT_GT(residentWithSession - residentBefore, 40.0);
    EXPECT_LT(residentAfter - residentBefore, 12.0)
        << "before " << residentBefore << " MB, with 6 instances " << residentWithSession << " MB, after release "
        << residentAfter << " MB";
    EXPECT_EQ(ReleasedMemoryReturn::getLiveCount(), 0);
}
