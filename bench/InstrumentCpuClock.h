#pragma once

#include <sys/types.h>

#include <vector>

namespace bench
{
// CPU time an instrument costs its host: the calling (audio) thread plus every thread of this process that did not
// exist when the clock was made, each read from its own per-thread CPU clock (nanosecond resolution). Make the clock
// just before the instrument and keep one instrument alive at a time, so that only its threads are counted. A thread
// that ends between two readings takes its time with it.
class InstrumentCpuClock
{
public:
    struct Reading
    {
        double audioSeconds = 0.0; // the calling thread
        double totalSeconds = 0.0; // the calling thread and the instrument's own threads
    };

    InstrumentCpuClock();

    Reading read() const;

    // The instrument's threads alive now.
    int threadCount() const;

private:
    std::vector<pid_t> hostThreads; // sorted
};

// Seconds of CPU the calling thread has used.
double callingThreadCpuSeconds();
} // namespace bench
