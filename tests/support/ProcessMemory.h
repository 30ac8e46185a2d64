#pragma once

#include <fstream>
#include <malloc.h>
#include <unistd.h>

namespace kav41test
{
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

// Resident memory of the whole process (/proc/self/statm).
inline double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, residentPages = 0;
    statm >> pages >> residentPages;
    return static_cast<double>(residentPages) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kBytesPerMegabyte;
}

// What the allocator has handed out and not had back: unlike resident memory, blind to what it merely keeps.
inline double heapInUseMegabytes()
{
    const auto info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / kBytesPerMegabyte;
}
} // namespace kav41test
