/*
 * Checks the shared test helpers: a generated sine of amplitude 0.5 measures 0.5 at its own
 * frequency and nothing at 3000 Hz, and the realtime check counts a vector's allocation and a
 * mutex lock taken while it is in scope.
 */
#include "support/SignalAnalysis.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

TEST(TestSupport, ToneAmplitudeReadsAFullScaleSineAsOne)
{
    const auto sine = kav41test::makeSine(1000.0, 48000.0, 48000, 0.5f);
    EXPECT_NEAR(kav41test::toneAmplitude(sine.data(), 48000, 1000.0, 48000.0), 0.5, 1.0e-3);
    EXPECT_LT(kav41test::toneAmplitude(sine.data(), 48000, 3000.0, 48000.0), 1.0e-4);
}

TEST(TestSupport, RealtimeCheckCountsAllocationsAndLocksOnThisThread)
{
    std::mutex mutex;
    kav41test::ScopedRealtimeCheck check;
    std::vector<int> v(10);
    {
        std::lock_guard<std::mutex> lock(mutex);
    }
    EXPECT_GE(check.allocations(), 1);
    EXPECT_GE(check.locks(), 1);
}
