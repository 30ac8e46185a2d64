#include "dsp/LockFreeJobHandOver.h"
#include "support/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace
{
// A worker that runs `job` for every hand-over until stopped.
template <typename Job> class Worker
{
public:
    Worker(orvane::LockFreeJobHandOver& handOverToUse, Job jobToRun)
        : handOver(handOverToUse)
        , job(jobToRun)
        , thread(
              [this]
              {
                  while (handOver.waitForJob())
                  {
                      job();
                      handOver.finish();
                  }
              })
    {
    }

    ~Worker()
    {
        handOver.stop();
        thread.join();
    }

private:
    orvane::LockFreeJobHandOver& handOver;
    Job job;
    std::thread thread;
};
} // namespace

TEST(LockFreeJobHandOver, NothingPostedIsDoneAtOnce)
{
    orvane::LockFreeJobHandOver handOver;
    EXPECT_TRUE(handOver.isDone());
    handOver.waitUntilDone(); // returns: nothing in flight
}

// Plain (non-atomic) data crosses in both directions on every hand-over; ThreadSanitizer checks the ordering, the
// values check that each result belongs to its own job.
TEST(LockFreeJobHandOver, EveryJobSeesItsInputAndTheOwnerSeesItsResult)
{
    orvane::LockFreeJobHandOver handOver;
    std::array<std::int64_t, 64> input{};
    std::int64_t result = 0;
    Worker worker(handOver,
                  [&]
                  {
                      std::int64_t sum = 0;
                      for (auto v : input)
                          sum += v;
                      result = sum;
                  });

    constexpr int kJobs = 20000;
    for (int job = 0; job < kJobs; ++job)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = job + static_cast<std::int64_t>(i);
        handOver.post();

        if (job % 2 == 0) // half the collections find the job still running and sleep, half poll
            handOver.waitUntilDone();
        else
            while (!handOver.isDone())
                std::this_thread::yield();

        ASSERT_EQ(result, 64 * static_cast<std::int64_t>(job) + 63 * 64 / 2) << "job " << job;
    }
}

TEST(LockFreeJobHandOver, CollectingWaitsForARunningJobAndNeverLocksOrAllocates)
{
    orvane::LockFreeJobHandOver handOver;
    std::atomic<bool> release{false};
    std::atomic<int> finished{0};
    Worker worker(handOver,
                  [&]
                  {
                      while (!release.load())
                          std::this_thread::sleep_for(std::chrono::microseconds(100));
                      ++finished;
                  });

    kav41test::ScopedRealtimeCheck check;
    handOver.post();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool doneEarly = handOver.isDone();
    release = true;
    handOver.waitUntilDone();
    const int finishedWhenCollected = finished.load();

    // A job that is ready is collected by a load alone.
    for (int job = 0; job < 1000; ++job)
    {
        handOver.post();
        handOver.waitUntilDone();
    }
    const auto locks = check.locks();
    const auto allocations = check.allocations();

    EXPECT_FALSE(doneEarly);
    EXPECT_EQ(finishedWhenCollected, 1);
    EXPECT_EQ(finished.load(), 1001);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(allocations, 0);
}

TEST(LockFreeJobHandOver, StopWakesASleepingWorkerAndReleasesAJobItNeverTook)
{
    orvane::LockFreeJobHandOver handOver;
    std::atomic<bool> workerReturned{false};
    std::thread sleeper(
        [&]
        {
            while (handOver.waitForJob())
                ADD_FAILURE() << "no job was posted";
            workerReturned = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    handOver.stop();
    sleeper.join();
    EXPECT_TRUE(workerReturned.load());

    // A job posted to a stopped hand-over is never run, and the owner does not wait for it.
    orvane::LockFreeJobHandOver stopped;
    stopped.post();
    stopped.stop();
    EXPECT_FALSE(stopped.waitForJob());
    EXPECT_TRUE(stopped.isDone());
    stopped.waitUntilDone();
}
