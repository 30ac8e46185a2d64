/*
 * Reads Linux per-thread and per-process CPU clocks to split what an instrument costs into its
 * calling thread and the threads it owns. Thread ids come from listing /proc/self/task. Which ids
 * count is decided either by the host set captured at construction or, after keepThreadsAliveNow,
 * by the frozen kept set that adoptThreads extends. read() keeps the highest value seen per
 * thread, so a thread that ends still contributes its last time to every later total.
 */
#include "InstrumentCpuClock.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace bench
{
std::vector<pid_t> processThreads()
{
    std::vector<pid_t> threads;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (const dirent* entry = readdir(tasks))
            if (const auto tid = static_cast<pid_t>(std::atoi(entry->d_name)); tid > 0)
                threads.push_back(tid);
        closedir(tasks);
    }
    // Sorted so that ownThreads can binary_search against the result.
    std::sort(threads.begin(), threads.end());
    return threads;
}

namespace
{
double seconds(const timespec& t)
{
    // For example, 2 s and 500000000 ns give 2.5.
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The kernel's CPU clock of any thread by id: the encoding glibc's pthread_getcpuclockid uses (per-thread, scheduler
// runtime). Zero when the thread has ended.
double threadCpuSeconds(pid_t tid)
{
    constexpr clockid_t kPerThread = 4, kSchedulerClock = 2;
    // The thread id, bit-inverted, sits above the low three flag bits. A failed read, as for a
    // thread that has ended, returns 0.
    const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | kPerThread | kSchedulerClock);
    timespec t{};
    return clock_gettime(clock, &t) == 0 ? seconds(t) : 0.0;
}

pid_t callingThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}
} // namespace

double callingThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return seconds(t);
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return seconds(t);
}

InstrumentCpuClock::InstrumentCpuClock()
    : hostThreads(processThreads())
{
}

void InstrumentCpuClock::keepThreadsAliveNow()
{
    keptThreads = ownThreads();
    threadsKept = true;
}

void InstrumentCpuClock::adoptThreads(const std::vector<pid_t>& threads)
{
    keptThreads.insert(keptThreads.end(), threads.begin(), threads.end());
    std::sort(keptThreads.begin(), keptThreads.end());
    // Kept sorted and free of duplicates, so that ownThreads can binary_search it and read()
    // visits each id once.
    keptThreads.erase(std::unique(keptThreads.begin(), keptThreads.end()), keptThreads.end());
}

std::vector<pid_t> InstrumentCpuClock::ownThreads() const
{
    const pid_t self = callingThreadId();
    std::vector<pid_t> threads;
    for (const pid_t tid : processThreads())
        if (tid != self && (threadsKept ? std::binary_search(keptThreads.begin(), keptThreads.end(), tid)
                                        : !std::binary_search(hostThreads.begin(), hostThreads.end(), tid)))
            threads.push_back(tid);
    return threads;
}

InstrumentCpuClock::Reading InstrumentCpuClock::read() const
{
    Reading reading;
    reading.audioSeconds = callingThreadCpuSeconds();

    // Kept threads are read without listing the process's threads again. A thread that has ended reads zero, so each
    // thread's time is the most read of it.
    const pid_t self = callingThreadId();
    for (const pid_t tid : threadsKept ? keptThreads : ownThreads())
        if (tid != self)
        {
            double& last = lastSecondsByThread[tid];
            last = std::max(last, threadCpuSeconds(tid));
        }

    reading.totalSeconds = reading.audioSeconds;
    // This sums every thread ever read, ended ones included, because entries are never removed
    // from the map.
    for (const auto& thread : lastSecondsByThread)
        reading.totalSeconds += thread.second;
    return reading;
}

int InstrumentCpuClock::threadCount() const
{
    return static_cast<int>(ownThreads().size());
}
} // namespace bench
