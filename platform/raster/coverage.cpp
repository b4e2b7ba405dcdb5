// The triangle is cut at its middle corner into an upper and a lower part, each bounded by one
// edge on the left and one on the right. On each row an edge bounds x at floor(numerator /
// divisor), and the numerator grows by a fixed step per row, so the bound is carried from row to
// row exactly with a quotient and a remainder, without a division.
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

SteppedQuotient::SteppedQuotient(std::int64_t numerator, std::int64_t step, std::int64_t divisor)
    : quotient_(floorDiv(numerator, divisor)), remainder_(numerator - quotient_ * divisor),
      stepQuotient_(floorDiv(step, divisor)), stepRemainder_(step - stepQuotient_ * divisor),
      divisor_(divisor)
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
    Coverage coverage;
    // The rows between two corners, bounded on one side by the edge joining them, on the other by
    // the long edge from top to bottom.
    const auto addRun = [&](const FixedPoint& upper, const FixedPoint& lower) {
        const auto [first, end] = rowsBetween(upper.y, lower.y, height);
        if (first >= end)
            return;
        coverage.runs[coverage.size++] =
            middleOnRight
                ? RowRun{first, end, leftBound(top, bottom, first), rightBound(upper, lower, first)}
                : RowRun{first, end, leftBound(upper, lower, first),
                         rightBound(top, bottom, first)};
    };
    addRun(top, middle);
    addRun(middle, bottom);
    return coverage;
}

}  // namespace raster::detail
