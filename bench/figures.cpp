/*
 * Turns measured values into printed figures and reads load and per-process usage from /proc. The
 * process readers keep no state between calls and return running totals or a peak, so a caller
 * wanting usage over a span subtracts two readings. Walking a task directory throws
 * filesystem_error when the process has none.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

double percentile(const std::vector<double>& sorted, double p)
{
    // With 40 values, p = 95 gives rank 38, so index 37; p = 0 gives rank 0, which the clamp lifts
    // to 1.
    const auto rank =
        static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void print(const char* mode, const char* figure, double value)
{
    std::printf("%-17s %-38s %10.2f\n", mode, figure, value);
}

void printLoad(const char* when)
{
    std::ifstream file("/proc/loadavg");
    // Stays NAN, printed as nan, if the file cannot be opened.
    double load[3] = {NAN, NAN, NAN};
    file >> load[0] >> load[1] >> load[2];
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// From the scheduler's nanosecond accounting: the clock-tick figures of /proc/PID/stat are too
// coarse for 0.1 ms frames.
double cpuMs(pid_t pid)
{
    std::int64_t ns = 0;
    std::vector<pid_t> children;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedule(task.path() / "schedstat");
        std::int64_t onCpu = 0;
        // A thread that ended since the listing adds nothing.
        if (schedule >> onCpu)
            ns += onCpu;
        // Each thread lists only the children it created itself, so all tasks are read.
        std::ifstream taskChildren(task.path() / "children");
        for (pid_t child = 0; taskChildren >> child;)
            children.push_back(child);
    }
    double ms = static_cast<double>(ns) / 1e6;
    for (const pid_t child : children)
        ms += cpuMs(child);
    return ms;
}

long sleeps(pid_t pid)
{
    long count = 0;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            // Matching from the line's start keeps out nonvoluntary_ctxt_switches.
            if (line.starts_with("voluntary_ctxt_switches:"))
                count += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return count;
}

double peakResidentMiB(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("VmHWM:"))
            return std::stod(line.substr(6)) / 1024.0;  // given in kB
    }
    // No VmHWM line was found, as for a process already gone.
    return NAN;
}

}  // namespace bench
