// The triangle is cut at its middle corner into an upper and a lower part, each bounded by one
// edge on the left and one on the right. On each row an edge bounds x at floor(numerator /
// divisor), and the numerator grows by a fixed step per row. Each bound is divided once per run of
// rows, into a quotient and its step in 44-bit fixed point, then carried from row to row by one
// addition; a part is cut into runs short enough for the carried floor to stay exact.
#include "coverage.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace raster::detail {

namespace {

constexpr std::int64_t pixelInSubpixels = subpixelsPerPixel;

std::int64_t floorDiv(std::int64_t n, std::int64_t d)
{  // d > 0
    const std::int64_t q = n / d;
    return (n % d < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d)
{
    return -floorDiv(-n, d);
}

// ceil(n * 2^fractionBits / d) for d > 0, exact: |n| < 2^52 leaves the product well inside 128
// bits.
__int128 scaledCeil(std::int64_t n, std::int64_t d)
{
    const __int128 scaled =
        static_cast<__int128>(n) * (std::int64_t{1} << SteppedQuotient::fractionBits);
    const __int128 truncated = scaled / d;  // toward zero: the ceiling already when negative
    return truncated + (scaled % d > 0 ? 1 : 0);
}

// Edge from upper corner a to lower corner b (a.y < b.y) at a row: the centre of pixel x lies right
// of it when x * divisor > onEdge. onEdge grows by perRow each row. Magnitudes stay below 2^52
// for corners within the guard band.
struct EdgeAtRow {
    std::int64_t onEdge, perRow, divisor;
};

EdgeAtRow edgeAtRow(const FixedPoint& a, const FixedPoint& b, std::int64_t row)
{
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    return {a.x * dy + (pixelInSubpixels * row - a.y) * dx, pixelInSubpixels * dx,
            pixelInSubpixels * dy};  // x*256*dy vs the edge's x at the row
}

// A left edge keeps centres on it and a right edge does not (the top-left rule; horizontal edges
// only ever limit rows).
SteppedQuotient leftBound(const FixedPoint& a, const FixedPoint& b, std::int64_t row)
{
    const EdgeAtRow e = edgeAtRow(a, b, row);
    return {e.onEdge + e.divisor - 1, e.perRow, e.divisor};  // x >= ceil(onEdge / divisor)
}

SteppedQuotient rightBound(const FixedPoint& a, const FixedPoint& b, std::int64_t row)
{
    const EdgeAtRow e = edgeAtRow(a, b, row);
    return {e.onEdge - 1, e.perRow,
            e.divisor};  // x < onEdge / divisor: x <= floor((onEdge - 1) / divisor)
}

// Rows y with top <= y*256 < bottom, within the target.
std::pair<std::int64_t, std::int64_t> rowsBetween(std::int64_t top, std::int64_t bottom, int height)
{
    return {std::max<std::int64_t>(ceilDiv(top, pixelInSubpixels), 0),
            std::min<std::int64_t>(ceilDiv(bottom, pixelInSubpixels), height)};
}

}  // namespace

// A step of 2^17 or more only comes with a run of a single row, which never uses it; bounded, so
// that stepping past that row stays within 64 bits.
SteppedQuotient::SteppedQuotient(std::int64_t numerator, std::int64_t step, std::int64_t divisor)
    : fixed_(static_cast<std::int64_t>(scaledCeil(numerator, divisor))),
      step_(static_cast<std::int64_t>(
          std::clamp<__int128>(scaledCeil(step, divisor), -stepLimit, stepLimit)))
{
}

Coverage coverageOf(const std::array<FixedPoint, 3>& corners, int height)
{
    std::array<FixedPoint, 3> v = corners;
    std::sort(v.begin(), v.end(),
              [](const FixedPoint& a, const FixedPoint& b) { return a.y < b.y; });
    const FixedPoint &top = v[0], &middle = v[1], &bottom = v[2];
    // Centres on a horizontal top edge are kept and on a horizontal bottom edge are not:
    // rows run from top <= y*256 to y*256 < bottom, split at the middle corner.
    const bool middleOnRight =
        (bottom.x - top.x) * (middle.y - top.y) - (bottom.y - top.y) * (middle.x - top.x) < 0;
    // The long edge from top to bottom has the largest divisor of the three.
    const std::int64_t exactRows =
        SteppedQuotient::exactRows(pixelInSubpixels * (bottom.y - top.y));
    Coverage coverage;
    // The rows between two corners, bounded on one side by the edge joining them, on the other by
    // the long edge, in runs short enough to stay exact.
    const auto addRuns = [&](const FixedPoint& upper, const FixedPoint& lower) {
        const auto [first, end] = rowsBetween(upper.y, lower.y, height);
        for (std::int64_t from = first; from < end; from += exactRows) {
            const std::int64_t to = std::min(end, from + exactRows);
            coverage.runs[coverage.size++] =
                middleOnRight
                    ? RowRun{from, to, leftBound(top, bottom, from), rightBound(upper, lower, from)}
                    : RowRun{from, to, leftBound(upper, lower, from),
                             rightBound(top, bottom, from)};
        }
    };
    addRuns(top, middle);
    addRuns(middle, bottom);
    return coverage;
}

}  // namespace raster::detail
