#pragma once

#include <sys/types.h>

#include <vector>

namespace bench
{
// CPU time an instrument costs its host: the calling (audio) thread plus every thread of this process that did not
// exist when the clock was made, each read from its own per-thread CPU clock (nanosecond resolution). Make the clock
// just before the instrument and keep one instrument alive at a time, so that only its threads are counted, or call
// keepThreadsAliveNow() once the instrument is built so that threads born later (another instrument's) are not. A
// thread that ends between two readings takes its time with it.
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

    // From now on the instrument's threads are those it has now.
    void keepThreadsAliveNow();

    Reading read() const;

    // The instrument's threads alive now.
    int threadCount() const;

private:
    std::vector<pid_t> ownThreads() const; // excludes the calling thread

    std::vector<pid_t> hostThreads; // sorted
    std::vector<pid_t> keptThreads;
    bool threadsKept = false;
};

// Seconds of CPU the calling thread has used.
double callingThreadCpuSeconds();
} // namespace bench
