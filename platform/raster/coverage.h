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

    void nextRow() { fixed_ += step_; }

private:
    static constexpr std::int64_t stepLimit = std::int64_t{1} << (17 + fractionBits);

    std::int64_t fixed_, step_;  // no initial values, so that a coverage's unused runs cost nothing
};

// Rows firstRow <= y < endRow, covered from column left.value() to right.value() inclusive.
struct RowRun {
    std::int64_t firstRow, endRow;
    SteppedQuotient left, right;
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
