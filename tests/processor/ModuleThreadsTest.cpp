#include "processor/ModuleThreads.h"
#include "support/TestWatchdog.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

// The module's background threads end inside its exit: a host may unmap the code as soon as the exit returns.
namespace
{
using namespace std::chrono_literals;
namespace moduleThreads = orvane::moduleThreads;

constexpr int kWatchdogSeconds = 30;

// How many threads of this process carry the name, as a host (or a debugger) sees them.
int threadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task :
         juce::RangedDirectoryIterator(juce::File("/proc/self/task"), false, "*", juce::File::findDirectories))
    {
        std::ifstream comm((task.getFile().getFullPathName() + "/comm").toStdString());
        std::string threadName;
        std::getline(comm, threadName);
        count += threadName == name ? 1 : 0;
    }
    return count;
}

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
} // namespace

// A join returns once the thread has gone, not when its work has: until then the thread still runs our code.
TEST(ModuleThreads, AJoinReturnsOnlyOnceTheThreadHasLeftTheModulesCode)
{
    const kav41test::TestWatchdog watchdog("joining a thread that exits slowly", kWatchdogSeconds);
    std::atomic<bool> workDone{false};
    moduleThreads::launch("KAV41 slow exit",
                          [&]
                          {
                              (void)&slowExit; // constructs the thread's object, destroyed at the thread's exit
                              workDone = true;
                          });
    while (!workDone)
        std::this_thread::sleep_for(1ms);

    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_EQ(threadsNamed("KAV41 slow exit"), 0);
}

// The exit asks every thread to stop: work that looks between its steps ends at once, and threads started afterwards
// run as usual. Other threads are never asked.
TEST(ModuleThreads, StopAndJoinEndsWorkThatLooksForTheRequest)
{
    const kav41test::TestWatchdog watchdog("stopping looping threads", kWatchdogSeconds);
    std::atomic<int> running{0}, stoppedOnRequest{0};
    for (int i = 0; i < 3; ++i)
        moduleThreads::launch("KAV41 looping",
                              [&]
                              {
                                  ++running;
                                  while (!moduleThreads::stopRequested())
                                      std::this_thread::sleep_for(1ms);
                                  ++stoppedOnRequest;
                              });
    while (running < 3)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(moduleThreads::joinAll(100)) << "nothing asked them to stop yet";

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(moduleThreads::stopAndJoinAll());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(stoppedOnRequest, 3);
    EXPECT_EQ(threadsNamed("KAV41 looping"), 0);
    EXPECT_FALSE(moduleThreads::stopRequested());

    std::atomic<bool> askedToStop{true};
    moduleThreads::launch("KAV41 later", [&] { askedToStop = moduleThreads::stopRequested(); });
    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_FALSE(askedToStop);
}

// A thread held in a call that never looks at the request (a hung network mount) cannot be joined: the wait ends at
// its bound, says so in the log, and the thread is joined later once it has returned.
TEST(ModuleThreads, AThreadHeldPastTheBoundIsReportedAndJoinedLater)
{
    const kav41test::TestWatchdog watchdog("a held thread", kWatchdogSeconds);
    LogCapture log;
    std::atomic<bool> release{false}, started{false};
    moduleThreads::launch("KAV41 held",
                          [&]
                          {
                              started = true;
                              while (!release)
                                  std::this_thread::sleep_for(1ms);
                          });
    while (!started)
        std::this_thread::sleep_for(1ms);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(moduleThreads::stopAndJoinAll(200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(threadsNamed("KAV41 held"), 1);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains("stays loaded")) << log.lines[0];

    release = true;
    EXPECT_TRUE(moduleThreads::joinAll(moduleThreads::kModuleExitWaitMs));
    EXPECT_EQ(threadsNamed("KAV41 held"), 0);
}

// A host that ends without calling the module's exit: the end of the process asks the threads to stop and joins them
// before the statics they use are destroyed.
TEST(ModuleThreads, TheEndOfTheProcessStopsAndJoinsThemBeforeTheStaticsGo)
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
