#include "processor/ModuleThreads.h"
#include "support/ProcessMemory.h"
#include "support/TestWatchdog.h"
#include "support/ThreadHold.h"
#include "support/Waiting.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

// The module's background threads end inside its exit: a host may unmap the code as soon as the exit returns.
namespace
{
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace moduleThreads = orvane::moduleThreads;
using kav41test::millisecondsSince;
using kav41test::threadsNamed;
using kav41test::waitUntil;

constexpr int kWatchdogSeconds = 30;
constexpr int kStartTimeoutMs = 10000;
constexpr int kHeldWaitMs = 500; // an exit's wait in these tests, for threads that do not stop

// Code of ours that runs after a thread's work has returned: the destructor of a thread-local object, as the C++
// runtime runs it while the thread exits.
struct SlowThreadExit
{
    ~SlowThreadExit() { std::this_thread::sleep_for(300ms); }
};
thread_local SlowThreadExit slowExit;

// A static of the module's that a job uses: it is destroyed when the process ends.
const std::string kStaticText = "a static still whole";

struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

// What the threads of a test wait on and report through. They share it with the test, so a test that fails and
// returns early leaves them nothing that goes away under them.
struct Shared
{
    std::atomic<bool> released{false};
    std::atomic<bool> firstLetGo{false}, firstEnded{false}; // the first held thread's own release, and its end
    std::atomic<int> started{0}, stoppedOnRequest{0}, workDone{0};
};
} // namespace

// Whatever a test left running is released, asked to stop and joined when it ends, pass or fail.
class ModuleThreads : public ::testing::Test
{
protected:
    void TearDown() override
    {
        shared->released = true;
        moduleThreads::stopAndJoinAll();
        EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs)) << "a thread of the test is left";
    }

    // A thread that runs until the test releases it, never looking whether it is asked to stop (a read on a hung
    // network mount). The first such thread of a test can also be let go alone, and says when it ends.
    bool launchHeld(const char* name)
    {
        return moduleThreads::launch(name,
                                     [s = shared, first = shared->started == 0]
                                     {
                                         ++s->started;
                                         while (!s->released && !(first && s->firstLetGo))
                                             std::this_thread::sleep_for(1ms);
                                         if (first)
                                             s->firstEnded = true;
                                     });
    }

    // A thread that runs until it is asked to stop.
    bool launchLooping(const char* name)
    {
        return moduleThreads::launch(name,
                                     [s = shared]
                                     {
                                         ++s->started;
                                         while (!moduleThreads::stopRequested() && !s->released)
                                             std::this_thread::sleep_for(1ms);
                                         s->stoppedOnRequest += moduleThreads::stopRequested() ? 1 : 0;
                                     });
    }

    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

// A join returns once the thread has gone, not when its work has: until then the thread still runs our code.
TEST_F(ModuleThreads, AJoinReturnsOnlyOnceTheThreadHasLeftTheModulesCode)
{
    const kav41test::TestWatchdog watchdog("joining a thread that exits slowly", kWatchdogSeconds);
    ASSERT_TRUE(moduleThreads::launch("KAV41 slow exit",
                                      [s = shared]
                                      {
                                          (void)&slowExit; // constructs the thread's object, destroyed at its exit
                                          ++s->workDone;
                                      }));
    ASSERT_TRUE(waitUntil([this] { return shared->workDone > 0; }, kStartTimeoutMs));

    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_EQ(threadsNamed("KAV41 slow exit"), 0);
}

// The exit asks every thread to stop: work that looks between its steps ends at once, and threads started afterwards
// run as usual. Other threads are never asked.
TEST_F(ModuleThreads, StopAndJoinEndsWorkThatLooksForTheRequest)
{
    const kav41test::TestWatchdog watchdog("stopping looping threads", kWatchdogSeconds);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(launchLooping("KAV41 looping"));
    ASSERT_TRUE(waitUntil([this] { return shared->started == 3; }, kStartTimeoutMs));
    EXPECT_FALSE(moduleThreads::joinAll(100)) << "nothing asked them to stop yet";

    EXPECT_TRUE(moduleThreads::stopAndJoinAll());
    EXPECT_EQ(shared->stoppedOnRequest, 3);
    EXPECT_EQ(threadsNamed("KAV41 looping"), 0);
    EXPECT_FALSE(moduleThreads::stopRequested());

    auto askedToStop = std::make_shared<std::atomic<bool>>(true);
    ASSERT_TRUE(moduleThreads::launch("KAV41 later", [askedToStop] { *askedToStop = moduleThreads::stopRequested(); }));
    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_FALSE(*askedToStop);
}

// A thread held in a call that never looks at the request (a hung network mount) cannot be joined: the wait ends at
// its bound and says so in the log, once for that thread. A later exit neither waits for it again nor reports it
// again, but does wait for, and report, a thread held since. Each is joined once it has returned.
TEST_F(ModuleThreads, AThreadHeldPastTheBoundIsReportedOnceAndJoinedLater)
{
    const kav41test::TestWatchdog watchdog("held threads", kWatchdogSeconds);
    const juce::String report = "1 background thread(s) did not stop in time; the plug-in stays loaded";
    LogCapture log;
    ASSERT_TRUE(launchHeld("KAV41 held"));
    ASSERT_TRUE(waitUntil([this] { return shared->started == 1; }, kStartTimeoutMs));

    auto start = Clock::now();
    EXPECT_FALSE(moduleThreads::stopAndJoinAll(kHeldWaitMs));
    EXPECT_GE(millisecondsSince(start), kHeldWaitMs);
    EXPECT_EQ(threadsNamed("KAV41 held"), 1);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(report)) << log.lines[0];

    // Should the second exit wait for the held thread at all, the thread is let go meanwhile and ends first.
    bool secondExitJoinedAll = true, heldEndedBeforeTheReturn = true;
    kav41test::callWatchingForAWait(
        [&]
        {
            secondExitJoinedAll = moduleThreads::stopAndJoinAll(kHeldWaitMs);
            heldEndedBeforeTheReturn = shared->firstEnded;
        },
        [this] { shared->firstLetGo = true; });
    EXPECT_FALSE(heldEndedBeforeTheReturn) << "an exit waited again for a thread reported held";
    EXPECT_FALSE(secondExitJoinedAll);
    EXPECT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");

    ASSERT_TRUE(launchHeld("KAV41 held too"));
    ASSERT_TRUE(waitUntil([this] { return shared->started == 2; }, kStartTimeoutMs));
    start = Clock::now();
    EXPECT_FALSE(moduleThreads::stopAndJoinAll(kHeldWaitMs));
    EXPECT_GE(millisecondsSince(start), kHeldWaitMs);
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[1].contains(report)) << log.lines[1];

    shared->released = true;
    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_EQ(threadsNamed("KAV41 held"), 0);
    EXPECT_EQ(threadsNamed("KAV41 held too"), 0);
}

// The seam of the callers' tests: a refusal makes launch answer false and run nothing, for every thread or for the
// threads of one name, as long as it lives.
TEST_F(ModuleThreads, ARefusalRefusesEveryThreadOrThoseOfOneNameWhileItLives)
{
    const kav41test::TestWatchdog watchdog("refused launches", kWatchdogSeconds);
    const auto work = [s = shared] { ++s->workDone; };
    {
        const moduleThreads::ScopedLaunchRefusal refusal;
        EXPECT_FALSE(moduleThreads::launch("KAV41 any", work));
    }
    {
        const moduleThreads::ScopedLaunchRefusal refusal("KAV41 refused");
        EXPECT_FALSE(moduleThreads::launch("KAV41 refused", work));
        EXPECT_TRUE(moduleThreads::launch("KAV41 allowed", work));
        EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
        EXPECT_EQ(shared->workDone, 1);
    }
    EXPECT_TRUE(moduleThreads::launch("KAV41 refused", work));
    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_EQ(shared->workDone, 2);
}

// A host that ends without calling the module's exit: the end of the process asks the threads to stop and joins them
// before the statics they use are destroyed.
TEST_F(ModuleThreads, TheEndOfTheProcessStopsAndJoinsThemBeforeTheStaticsGo)
{
    // The process that ends is this program started again (a clean one); it finds the report file by the environment.
    constexpr const char* kReportVariable = "KAV41_MODULE_THREADS_EXIT_REPORT";
    if (std::getenv(kReportVariable) == nullptr)
        ::setenv(kReportVariable, juce::File::createTempFile(".txt").getFullPathName().toRawUTF8(), 1);
    const std::string reportPath = std::getenv(kReportVariable);
    ::unlink(reportPath.c_str());

    const auto deathTestStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            moduleThreads::launch("KAV41 at exit",
                                  [reportPath]
                                  {
                                      while (!moduleThreads::stopRequested())
                                          std::this_thread::sleep_for(1ms);
                                      std::this_thread::sleep_for(100ms); // the last steps of a job
                                      const auto fd = ::open(reportPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                                      (void)!::write(fd, kStaticText.data(), kStaticText.size());
                                      ::close(fd);
                                  });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, deathTestStyle);

    const juce::File report(reportPath);
    EXPECT_EQ(report.loadFileAsString().toStdString(), kStaticText);
    report.deleteFile();
    ::unsetenv(kReportVariable);
}

// A thread that does not stop when the process ends is waited for a bounded time, reported, and left to the end of
// the process, which ends normally.
TEST_F(ModuleThreads, TheEndOfTheProcessWaitsABoundedTimeForAThreadThatDoesNotStop)
{
    const kav41test::TestWatchdog watchdog("the end of a process with a held thread", kWatchdogSeconds);
    const auto deathTestStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            moduleThreads::launch("KAV41 held",
                                  []
                                  {
                                      for (;;)
                                          std::this_thread::sleep_for(1ms);
                                  });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "1 background thread\\(s\\) did not stop in time");
    GTEST_FLAG_SET(death_test_style, deathTestStyle);
}
