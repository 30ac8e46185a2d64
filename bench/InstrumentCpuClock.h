#pragma once

#include <sys/types.h>

#include <map>
#include <vector>

namespace bench
{
// CPU time an instrument costs its host: the calling (audio) thread plus the instrument's own threads, each read from
// its own per-thread CPU clock (nanosecond resolution). The instrument's threads are those that did not exist when the
// clock was made, listed again at every read; or, once keepThreadsAliveNow() is called, those it had then and those
// adoptThreads() gives it later, so that threads another instrument starts are not counted. A thread that ends keeps
// the time last read of it.
class InstrumentCpuClock
{
public:
    struct Reading
    {
        double audioSeconds = 0.0; // the calling thread
        double totalSeconds = 0.0; // the calling thread and the instrument's own threads

        double ownThreadsSeconds() const { return totalSeconds - audioSeconds; }
    };

    InstrumentCpuClock();

    // From now on the instrument's threads are those it has now, and those adopted.
    void keepThreadsAliveNow();

    // Counts these threads too: ones the instrument started after keepThreadsAliveNow().
    void adoptThreads(const std::vector<pid_t>& threads);

    Reading read() const;

    // The instrument's threads alive now.
    int threadCount() const;

private:
    std::vector<pid_t> ownThreads() const; // excludes the calling thread

    std::vector<pid_t> hostThreads; // sorted
    std::vector<pid_t> keptThreads; // sorted
    bool threadsKept = false;
    mutable std::map<pid_t, double> lastSecondsByThread; // the most read of each thread
};

// Seconds of CPU the calling thread has used.
double callingThreadCpuSeconds();

// Seconds of CPU every thread of this process has used, ended threads included.
double processCpuSeconds();

// The ids of this process's threads alive now, sorted.
std::vector<pid_t> processThreads();
} // namespace bench
