// What the benchmarks of the real viewer print their figures with: one figure a line, the
// nearest-rank percentile of measured values, the machine's load, which skews the figures, and
// what a process has used of the machine.
#pragma once

#include <sys/types.h>

#include <vector>

namespace bench {

// The nearest-rank percentile of sorted values, which must not be empty.
double percentile(const std::vector<double>& sorted, double p);

// Prints one figure of a mode of running (e.g. "x11 paced") on a line of its own.
void print(const char* mode, const char* figure, double value);

// Prints the machine's load averages over 1, 5 and 15 minutes, e.g. "before" or "after".
void printLoad(const char* when);

// CPU time used by all threads of a process and of its descendants so far, in milliseconds.
// Weston's descendants are Xwayland and its shell's client.
double cpuMs(pid_t pid);

// How many times the threads of a process have gone to sleep and been woken so far (voluntary
// context switches).
long sleeps(pid_t pid);

// Peak resident memory of a process, in MiB.
double peakResidentMiB(pid_t pid);

}  // namespace bench
