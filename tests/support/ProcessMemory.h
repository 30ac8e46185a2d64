#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// Whether the file is mapped into this process (a loaded module), by any name that resolves to it.
inline bool isMapped(const std::string& path)
{
    std::error_code error;
    const auto file = std::filesystem::canonical(path, error);
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
    {
        const auto slash = line.find('/');
        if (slash != std::string::npos && std::filesystem::path(line.substr(slash)) == file)
            return true;
    }
    return false;
}

// The names of the process's threads (/proc/self/task/*/comm, at most 15 characters each), sorted.
inline std::vector<std::string> threadNames()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The process's threads whose names are not among names: threads that whoever started them named (a runtime's helper
// threads keep the process's name).
inline std::vector<std::string> threadsNamedOtherThan(const std::vector<std::string>& names)
{
    std::vector<std::string> others;
    for (const auto& name : threadNames())
        if (std::find(names.begin(), names.end(), name) == names.end())
            others.push_back(name);
    return others;
}

// How many threads of this process carry the name, as a host (or a debugger) sees them.
inline int threadsNamed(const std::string& name)
{
    const auto names = threadNames();
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// True when a thread of this process carries the name.
inline bool hasThread(const std::string& name)
{
    return threadsNamed(name) > 0;
}

// "a, b, c": thread names for a failure message.
inline std::string joinedNames(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Measured cycles of a growth test: the given number, or KAV41_UNLOAD_CYCLES when set (longer measurements).
inline int measuredCyclesOr(int cycles)
{
    const char* value = std::getenv("KAV41_UNLOAD_CYCLES");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : cycles;
}

// How much the process grows per repetition of cycle(), over measuredCycles after warmUpCycles that may set up what
// lives as long as the process. Free memory the allocator keeps is given back before each reading, so what remains
// is memory still held: allocated, or otherwise mapped (code, thread stacks, the loader's records). The allocator's
// per-thread cache of freed blocks counts as in use, a few kilobytes a cycle until it fills.
struct GrowthPerCycle
{
    double residentKilobytes = 0.0;
    double heapKilobytes = 0.0;
};

template <typename Cycle> GrowthPerCycle growthPerCycle(int warmUpCycles, int measuredCycles, Cycle&& cycle)
{
    for (int i = 0; i < warmUpCycles; ++i)
        cycle();

    malloc_trim(0);
    const double residentBefore = residentMegabytes(), heapBefore = heapInUseMegabytes();
    for (int i = 0; i < measuredCycles; ++i)
        cycle();
    malloc_trim(0);

    const double kilobytesPerCycle = 1024.0 / measuredCycles;
    return {(residentMegabytes() - residentBefore) * kilobytesPerCycle,
            (heapInUseMegabytes() - heapBefore) * kilobytesPerCycle};
}
} // namespace kav41test
