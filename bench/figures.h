// What the benchmarks of the real viewer print their figures with: one figure a line, the
// nearest-rank percentile of measured values, and the machine's load, which skews the figures.
#pragma once

#include <vector>

namespace bench {

// The nearest-rank percentile of sorted values, which must not be empty.
double percentile(const std::vector<double>& sorted, double p);

// Prints one figure of a mode of running (e.g. "x11 paced") on a line of its own.
void print(const char* mode, const char* figure, double value);

// Prints the machine's load averages over 1, 5 and 15 minutes, e.g. "before" or "after".
void printLoad(const char* when);

}  // namespace bench
