#include "support/ThreadHold.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace kav41test
{
namespace
{
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr int kStopTimeoutMs = 5000;     // a thread in a system call stops when the call returns or is interrupted
constexpr int kChildEndTimeoutMs = 2000; // once told to let go, the child only detaches and writes
constexpr auto kReapPollInterval = std::chrono::milliseconds(1);
constexpr int kYamaAdminOnly = 2; // ptrace_scope: only with CAP_SYS_PTRACE
constexpr int kYamaNoAttach = 3;  // ptrace_scope: never

// What the child says: once when the thread is stopped or could not be, and once when it has let go.
enum class ReportKind : std::int32_t
{
    held,
    failed,
    released
};

// The child's step that failed.
enum class Step : std::int32_t
{
    seize,
    interrupt,
    wait,
    threadEnded,
    detach
};

struct Report
{
    ReportKind kind = ReportKind::failed;
    Step step = Step::seize;
    std::int32_t error = 0;      // errno of the failed step
    std::int32_t onRequest = 0;  // released: at the time asked for
    std::int64_t releasedAt = 0; // released: CLOCK_MONOTONIC, which steady_clock reads too
};

const char* describe(Step step)
{
    switch (step)
    {
        case Step::seize:
            return "PTRACE_SEIZE of the thread";
        case Step::interrupt:
            return "PTRACE_INTERRUPT of the thread";
        case Step::wait:
            return "waiting for the thread to stop";
        case Step::threadEnded:
            return "the thread ended before it stopped";
        case Step::detach:
            return "PTRACE_DETACH of the thread";
    }
    return "";
}

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

void sendReport(int channel, const Report& report)
{
    (void)!::send(channel, &report, sizeof(report), MSG_NOSIGNAL);
}

[[noreturn]] void failInChild(int channel, Step step, int error)
{
    Report report;
    report.step = step;
    report.error = error;
    sendReport(channel, report);
    ::_exit(1); // a tracer that ends lets its tracee go
}

// The child's whole life after the fork: only system calls. It attaches only once the parent has named it as its
// tracer (Yama's ptrace_scope 1 lets a process trace only its descendants otherwise) and said so with a byte.
[[noreturn]] void holdInChild(pid_t threadId, std::int64_t limitNanoseconds, int channel)
{
    char named = 0;
    if (::recv(channel, &named, sizeof(named), MSG_WAITALL) != static_cast<ssize_t>(sizeof(named)))
        ::_exit(1); // the parent is gone, or gave up
    if (::ptrace(PTRACE_SEIZE, threadId, nullptr, nullptr) != 0)
        failInChild(channel, Step::seize, errno);
    if (::ptrace(PTRACE_INTERRUPT, threadId, nullptr, nullptr) != 0)
        failInChild(channel, Step::interrupt, errno);

    int status = 0;
    pid_t waited = -1;
    while ((waited = ::waitpid(threadId, &status, __WALL)) < 0 && errno == EINTR)
        continue;
    if (waited != threadId)
        failInChild(channel, Step::wait, errno);
    if (!WIFSTOPPED(status))
        failInChild(channel, Step::threadEnded, 0);

    // A signal that reached the thread first stops it as well, and is handed back to it when it goes on.
    const int signalToDeliver = (status >> 16) == 0 ? WSTOPSIG(status) : 0;
    Report held;
    held.kind = ReportKind::held;
    sendReport(channel, held);

    std::int64_t releaseAt = monotonicNanoseconds() + limitNanoseconds;
    bool onRequest = false;
    for (std::int64_t now = monotonicNanoseconds(); now < releaseAt; now = monotonicNanoseconds())
    {
        pollfd command{channel, POLLIN, 0};
        const auto waitMs = (releaseAt - now + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond;
        if (::poll(&command, 1, static_cast<int>(waitMs)) <= 0)
            continue;

        std::int32_t delayMs = 0;
        if (::recv(channel, &delayMs, sizeof(delayMs), MSG_WAITALL) != static_cast<ssize_t>(sizeof(delayMs)))
            break; // the test is over: at once
        const auto requested = monotonicNanoseconds() + delayMs * kNanosecondsPerMillisecond;
        if (requested < releaseAt)
        {
            releaseAt = requested;
            onRequest = true;
        }
    }

    if (::ptrace(PTRACE_DETACH, threadId, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(signalToDeliver))) !=
        0)
        failInChild(channel, Step::detach, errno);

    Report released;
    released.kind = ReportKind::released;
    released.releasedAt = monotonicNanoseconds();
    released.onRequest = onRequest ? 1 : 0;
    sendReport(channel, released);
    ::_exit(0);
}

bool receiveReport(int channel, Report& report, int timeoutMs)
{
    pollfd incoming{channel, POLLIN, 0};
    int ready = -1;
    while ((ready = ::poll(&incoming, 1, timeoutMs)) < 0 && errno == EINTR)
        continue;
    return ready > 0 && ::recv(channel, &report, sizeof(report), MSG_WAITALL) == static_cast<ssize_t>(sizeof(report));
}

// The thread's state letter in /proc/self/task/<id>/stat ('R' running, 'S' asleep, 't' stopped by a tracer...).
char threadState(pid_t threadId)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(threadId) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')'); // the name may hold spaces and brackets; the state follows it
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

bool hasCapability(int capability)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> capability) & 1u) != 0;
    return false;
}
} // namespace

std::string ThreadHold::whyTracingIsForbidden()
{
    std::ifstream scopeFile("/proc/sys/kernel/yama/ptrace_scope");
    int scope = 0; // no Yama: the usual rules, a process of the same user may trace
    scopeFile >> scope;
    if (scope >= kYamaNoAttach)
        return "Yama's ptrace_scope is " + std::to_string(scope) + ": no process may trace another";
    if (scope == kYamaAdminOnly && !hasCapability(CAP_SYS_PTRACE))
        return "Yama's ptrace_scope is 2: only a process with CAP_SYS_PTRACE may trace another";
    return {};
}

pid_t threadIdNamed(const std::string& name)
{
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        if (std::getline(comm, taskName) && taskName == name)
            return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    return -1;
}

bool isStoppedByTracer(pid_t threadId)
{
    return threadState(threadId) == 't';
}

bool callWatchingForAWait(const std::function<void()>& call, const std::function<void()>& onWait)
{
    const pid_t caller = ::gettid();
    std::atomic<bool> returned{false};
    bool waited = false;
    std::thread watcher(
        [&]
        {
            for (; !returned.load(); std::this_thread::yield())
                if (threadState(caller) == 'S' && !returned.load())
                {
                    onWait();
                    waited = true;
                    return;
                }
        });
    call();
    returned = true;
    watcher.join();
    return waited;
}

ThreadHold::ThreadHold(pid_t threadId, std::chrono::milliseconds limit)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
    {
        failureText = std::string("socketpair: ") + std::strerror(errno);
        return;
    }

    child = ::fork();
    if (child == 0)
    {
        ::close(sockets[0]);
        holdInChild(threadId, static_cast<std::int64_t>(limit.count()) * kNanosecondsPerMillisecond, sockets[1]);
    }
    ::close(sockets[1]);
    channel = sockets[0];
    if (child < 0)
    {
        failureText = std::string("fork: ") + std::strerror(errno);
        endChild();
        return;
    }

    // Fails with EINVAL without Yama, where it is not needed.
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    const char named = 1;
    (void)!::send(channel, &named, sizeof(named), MSG_NOSIGNAL);

    Report report;
    if (!receiveReport(channel, report, kStopTimeoutMs))
        failureText = "the child did not stop the thread within " + std::to_string(kStopTimeoutMs) + " ms";
    else if (report.kind != ReportKind::held)
        failureText = std::string(describe(report.step)) + (report.error != 0 ? ": " : "") +
                      (report.error != 0 ? std::strerror(report.error) : "");
    holding = failureText.empty();
    if (!holding)
        endChild();
}

ThreadHold::~ThreadHold()
{
    endChild();
}

void ThreadHold::releaseAfter(std::chrono::milliseconds delay)
{
    const auto delayMs = static_cast<std::int32_t>(delay.count());
    if (channel >= 0)
        (void)!::send(channel, &delayMs, sizeof(delayMs), MSG_NOSIGNAL);
}

ThreadHold::Release ThreadHold::waitForRelease(std::chrono::milliseconds timeout)
{
    Report report;
    if (channel >= 0 && receiveReport(channel, report, static_cast<int>(timeout.count())) &&
        report.kind == ReportKind::released)
    {
        release.reported = true;
        release.onRequest = report.onRequest != 0;
        release.at = Clock::time_point(std::chrono::nanoseconds(report.releasedAt));
    }
    endChild();
    return release;
}

void ThreadHold::endChild()
{
    if (channel >= 0)
    {
        ::close(channel); // the child lets go at once when it sees the end
        channel = -1;
    }
    if (child > 0)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(kChildEndTimeoutMs);
        pid_t reaped = 0;
        while ((reaped = ::waitpid(child, nullptr, WNOHANG)) == 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(kReapPollInterval);
        if (reaped == 0)
        {
            ::kill(child, SIGKILL); // its end detaches it from the thread all the same
            ::waitpid(child, nullptr, 0);
        }
        child = -1;
    }
    holding = false;
}
} // namespace kav41test
