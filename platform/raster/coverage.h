// Coverage stage of the CPU pipeline: which pixel centres a triangle covers, one span per row,
// decided exactly on the 1/256-pixel grid with Direct3D's top-left rule (a centre exactly on an
// edge belongs to the triangle only for a top or a left edge), cut to the target.
// Not done: multisampling, antialiased edges, lines and points.
#pragma once

#include "setup.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace raster::detail {

// Pixels xBegin <= x < xEnd of row y.
struct Span {
    int y, xBegin, xEnd;
};

// floor(numerator / divisor) while the numerator grows by a fixed step each row, carried as the
// quotient in fixed point with fractionBits fraction bits, each part rounded up. The rounding error
// grows by less than 2^-fractionBits a row and the true quotient lies at least 1/divisor below the
// next integer, so the floor stays exact while rows * divisor <= 2^fractionBits: exactRows().
// Within the guard band the quotient stays below 2^18 and, where a run has a second row, the step
// below 2^17, so that neither leaves 64 bits.
class SteppedQuotient {
public:
    static constexpr int fractionBits = 44;

    SteppedQuotient() = default;
    SteppedQuotient(std::int64_t numerator, std::int64_t step, std::int64_t divisor);

    // How many rows from the first stay exact for a divisor; at least 2048 in the guard band.
    static std::int64_t exactRows(std::int64_t divisor)
    {
        return (std::int64_t{1} << fractionBits) / divisor;
    }

    std::int64_t value() const { return fixed_ >> fractionBits; }  // the floor, negatives too

    // The value rows later. Values step monotonically, so a run's extremes are at its ends.
    std::int64_t valueAfter(std::int64_t rows) const
    {
        return (fixed_ + step_ * rows) >> fractionBits;
    }

    void nextRow() { fixed_ += step_; }

private:
    static constexpr std::int64_t stepLimit = std::int64_t{1} << (17 + fractionBits);

    std::int64_t fixed_, step_;  // no initial values, so that a coverage's unused runs cost nothing
};

// Rows firstRow <= y < endRow, covered from column left.value() to right.value() inclusive.
struct RowRun {
    std::int64_t firstRow, endRow;
    SteppedQuotient left, right;

    // Whether no row's left bound lies before column 0 nor its right bound past column width - 1,
    // so that no span needs cutting to a target that wide.
    bool within(int width) const
    {
        const std::int64_t last = endRow - 1 - firstRow;
        return std::min(left.value(), left.valueAfter(last)) >= 0 &&
               std::max(right.value(), right.valueAfter(last)) < width;
    }
};

// A triangle's covered rows: above and below its middle corner, each part between two edges, and
// cut into as many runs as keep its edges exact.
struct Coverage {
    // The parts share at most 32768 rows, cut every 2048 rows or more: 16 runs, one more a part.
    static constexpr std::size_t capacity = 18;

    std::array<RowRun, capacity> runs;
    std::size_t size = 0;

    const RowRun* begin() const { return runs.data(); }
    const RowRun* end() const { return runs.data() + size; }

    // The same for every run.
    bool within(int width) const
    {
        return std::all_of(begin(), end(),
                           [width](const RowRun& run) { return run.within(width); });
    }
};

// The coverage of a triangle with area within a target of the given height.
Coverage coverageOf(const std::array<FixedPoint, 3>& corners, int height);

// Calls visit(span) for each covered span of a run, top row first, cut to the target's width unless
// the caller has shown that the run lies within it.
template <bool Cut = true, class Visit>
void forEachSpan(RowRun run, int width, Visit&& visit)
{
    for (std::int64_t y = run.firstRow; y < run.endRow; ++y) {
        std::int64_t begin = run.left.value(), end = run.right.value() + 1;
        if constexpr (Cut) {
            begin = begin > 0 ? begin : 0;
            end = end < width ? end : width;
        }
        if (begin < end)
            visit(Span{static_cast<int>(y), static_cast<int>(begin), static_cast<int>(end)});
        run.left.nextRow();
        run.right.nextRow();
    }
}

// The same for every run of a coverage.
template <bool Cut = true, class Visit>
void forEachSpan(const Coverage& coverage, int width, Visit&& visit)
{
    for (const RowRun& run : coverage)
        forEachSpan<Cut>(run, width, visit);
}

}  // namespace raster::detail
