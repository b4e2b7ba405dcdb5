// Coverage stage of the CPU pipeline: which pixel centres a triangle covers, one span per row,
// decided exactly on the 1/256-pixel grid with Direct3D's top-left rule (a centre exactly on an
// edge belongs to the triangle only for a top or a left edge), cut to the target.
// Not done: multisampling, antialiased edges, lines and points.
#pragma once

#include "setup.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace raster::detail {

// Pixels xBegin <= x < xEnd of row y.
struct Span {
    int y, xBegin, xEnd;
};

// floor(numerator / divisor) while the numerator grows by a fixed step each row, carried exactly
// with a quotient and a remainder instead of a division per row.
class SteppedQuotient {
public:
    SteppedQuotient() = default;
    SteppedQuotient(std::int64_t numerator, std::int64_t step, std::int64_t divisor);

    std::int64_t value() const { return quotient_; }

    void nextRow()
    {
        quotient_ += stepQuotient_;
        remainder_ += stepRemainder_;
        const bool carry =
            remainder_ >= divisor_;  // keeps the remainder in [0, divisor), without a branch
        quotient_ += carry;
        remainder_ -= carry ? divisor_ : 0;
    }

private:
    std::int64_t quotient_ = 0, remainder_ = 0, stepQuotient_ = 0, stepRemainder_ = 0, divisor_ = 1;
};

// Rows firstRow <= y < endRow, covered from column left.value() to right.value() inclusive.
struct RowRun {
    std::int64_t firstRow, endRow;
    SteppedQuotient left, right;
};

// A triangle's covered rows: above and below its middle corner, each part between two edges.
struct Coverage {
    std::array<RowRun, 2> runs;
    std::size_t size = 0;

    const RowRun* begin() const { return runs.data(); }
    const RowRun* end() const { return runs.data() + size; }
};

// The coverage of a triangle with area within a target of the given height.
Coverage coverageOf(const std::array<FixedPoint, 3>& corners, int height);

// Calls visit(span) for each covered span of a run, top row first, cut to the target's width.
template <class Visit>
void forEachSpan(RowRun run, int width, Visit&& visit)
{
    for (std::int64_t y = run.firstRow; y < run.endRow; ++y) {
        const std::int64_t begin = run.left.value() > 0 ? run.left.value() : 0;
        const std::int64_t end = run.right.value() < width ? run.right.value() + 1 : width;
        if (begin < end)
            visit(Span{static_cast<int>(y), static_cast<int>(begin), static_cast<int>(end)});
        run.left.nextRow();
        run.right.nextRow();
    }
}

// The same for every run of a coverage.
template <class Visit>
void forEachSpan(const Coverage& coverage, int width, Visit&& visit)
{
    for (const RowRun& run : coverage)
        forEachSpan(run, width, visit);
}

}  // namespace raster::detail
