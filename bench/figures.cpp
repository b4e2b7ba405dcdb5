/*
 * Picks percentiles by rank and prints benchmark figures and load averages to standard output.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace bench {

double percentile(const std::vector<double>& sorted, double p)
{
    // Of 10 values, p 99 gives 9.9, so rank 10.
    const auto rank =
        static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    // Rank 0, from p 0, becomes 1 lest the index wrap.
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

void print(const char* mode, const char* figure, double value)
{
    std::printf("%-17s %-38s %10.2f\n", mode, figure, value);
}

void printLoad(const char* when)
{
    std::ifstream file("/proc/loadavg");
    // Printed as nan if the file cannot be opened.
    double load[3] = {NAN, NAN, NAN};
    file >> load[0] >> load[1] >> load[2];
    std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace bench
