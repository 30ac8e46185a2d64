#include "processor/ModuleLife.h"
#include "convolution/AudioFFT.h"
#include "processor/ModuleThreads.h"
#include "support/ProcessMemory.h"
#include "support/TestWatchdog.h"
#include "support/ThreadHold.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// A host and a wrapper in one process may both enter the module: the module is whole until the last of them leaves.
namespace
{
using namespace std::chrono_literals;
namespace moduleLife = orvane::moduleLife;
namespace moduleThreads = orvane::moduleThreads;
using kav41test::waitUntil;

constexpr int kWatchdogSeconds = 30;
constexpr int kTimeoutMs = 10000;
constexpr int kWorkSteps = 40;
constexpr auto kWorkStep = 10ms; // a job of 400 ms in all, outliving an exit made as it starts
// FFTW's planner, its wisdom and the tables its plans share come to about 120 kB.
constexpr double kFftwStateMegabytes = 0.05;

// What the test's jobs report, shared with them so that a failing test leaves them nothing that goes away.
struct Jobs
{
    std::atomic<bool> released{false};
    std::atomic<int> stepsDone{0}, started{0};
    std::atomic<bool> stepsEnded{false}, loopAskedToStop{false};
    std::atomic<bool> stepsMayEnd{true}; // false: the steps job, its steps done, waits for it before it ends
};
} // namespace

// Every entry a test made is left again, and every thread it started is stopped and joined, pass or fail.
class ModuleLife : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (; entries > 0; --entries)
            moduleLife::leave();
        jobs->released = true;
        moduleThreads::stopAndJoinAll();
        EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs)) << "a thread of the test is left";
    }

    void enter()
    {
        moduleLife::enter();
        ++entries;
    }

    void leave()
    {
        moduleLife::leave();
        entries = std::max(entries - 1, 0);
    }

    // A job of kWorkSteps steps that ends early when the module asks its threads to stop, as a preset deletion does.
    bool launchSteps()
    {
        return moduleThreads::launch("KAV41 steps",
                                     [j = jobs]
                                     {
                                         ++j->started;
                                         for (int step = 0; step < kWorkSteps && !moduleThreads::stopRequested();
                                              ++step)
                                         {
                                             std::this_thread::sleep_for(kWorkStep);
                                             ++j->stepsDone;
                                         }
                                         while (!j->stepsMayEnd && !moduleThreads::stopRequested())
                                             std::this_thread::sleep_for(1ms);
                                         j->stepsEnded = true;
                                     });
    }

    // A job that runs until the module asks its threads to stop, as a scan does.
    bool launchLooping()
    {
        return moduleThreads::launch("KAV41 looping",
                                     [j = jobs]
                                     {
                                         ++j->started;
                                         while (!moduleThreads::stopRequested() && !j->released)
                                             std::this_thread::sleep_for(1ms);
                                         j->loopAskedToStop = moduleThreads::stopRequested();
                                     });
    }

    std::shared_ptr<Jobs> jobs = std::make_shared<Jobs>();
    int entries = 0;
};

// Two entries, jobs started, one exit: the jobs run on to their end (a delete removes its whole bank) while the other
// entry uses the module. The second exit stops what still runs and joins it before it returns.
TEST_F(ModuleLife, JobsRunOnThroughAnEarlierExitAndAreJoinedByTheLast)
{
    const kav41test::TestWatchdog watchdog("entries and exits", kWatchdogSeconds);
    enter();
    enter();
    jobs->stepsMayEnd = false;
    ASSERT_TRUE(launchSteps());
    ASSERT_TRUE(launchLooping());
    ASSERT_TRUE(waitUntil([this] { return jobs->started == 2; }, kTimeoutMs));

    // Should the earlier exit wait for the jobs at all, the steps job is let end meanwhile and ends first.
    bool stepsEndedBeforeTheReturn = true;
    kav41test::callWatchingForAWait(
        [&]
        {
            leave();
            stepsEndedBeforeTheReturn = jobs->stepsEnded;
        },
        [this] { jobs->stepsMayEnd = true; });
    EXPECT_FALSE(stepsEndedBeforeTheReturn) << "an earlier exit waited for the jobs";
    jobs->stepsMayEnd = true;
    ASSERT_TRUE(waitUntil([this] { return jobs->stepsEnded.load(); }, kTimeoutMs));
    EXPECT_EQ(jobs->stepsDone, kWorkSteps) << "an earlier exit stopped the job";
    EXPECT_TRUE(kav41test::hasThread("KAV41 looping"));
    EXPECT_FALSE(jobs->loopAskedToStop);

    leave();
    EXPECT_FALSE(kav41test::hasThread("KAV41 looping")) << "the last exit returned with the job still running";
    EXPECT_TRUE(jobs->loopAskedToStop);
}

// An exit that matches no entry (a host's stray deinit) leaves the module's jobs, and a later entry's life, alone.
TEST_F(ModuleLife, AnExitWithoutAnEntryDoesNothing)
{
    const kav41test::TestWatchdog watchdog("an unmatched exit", kWatchdogSeconds);
    ASSERT_TRUE(launchSteps());
    ASSERT_TRUE(waitUntil([this] { return jobs->started == 1; }, kTimeoutMs));
    moduleLife::leave();
    ASSERT_TRUE(waitUntil([this] { return jobs->stepsEnded.load(); }, kTimeoutMs));
    EXPECT_EQ(jobs->stepsDone, kWorkSteps);

    // The stray exit took nothing from the count: one entry is left by one exit.
    enter();
    ASSERT_TRUE(launchLooping());
    ASSERT_TRUE(waitUntil([this] { return jobs->started == 2; }, kTimeoutMs));
    leave();
    EXPECT_FALSE(kav41test::hasThread("KAV41 looping"));
    EXPECT_TRUE(jobs->loopAskedToStop);
}

// The module's FFT state lives from the first entry to the last exit, plans or none: the allocator gets it back only
// at the last exit.
TEST_F(ModuleLife, OnlyTheLastExitGivesBackTheFftState)
{
    enter();
    enter();
    {
        orvane::AudioFFT fft;
        fft.init(64);
    }
    const double heapHeld = kav41test::heapInUseMegabytes();
    leave();
    EXPECT_LT(heapHeld - kav41test::heapInUseMegabytes(), kFftwStateMegabytes) << "an earlier exit gave it back";
    leave();
    EXPECT_GT(heapHeld - kav41test::heapInUseMegabytes(), kFftwStateMegabytes) << "the last exit kept it";
}
