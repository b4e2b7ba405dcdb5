// Coverage stage of the CPU pipeline: per row, each slanted edge bounds x from one side at
// floor(numerator / divisor), and the numerator grows by a fixed step per row, so the bound is
// carried from row to row exactly with a quotient and a remainder, without a division per row.
// Not done: multisampling, antialiased edges, lines and points.
#include "coverage.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

namespace raster::detail {

namespace {

constexpr std::int64_t kOne = kSubpixelsPerPixel;

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
    const std::int64_t q = n / d;
    return (n % d < 0) ? q - 1 : q;
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) { return -floorDiv(-n, d); }

// floor(numerator / divisor) while the numerator grows by a fixed step each row.
class SteppedQuotient {
public:
    SteppedQuotient() = default;
    SteppedQuotient(std::int64_t numerator, std::int64_t step, std::int64_t divisor)
        : quotient_(floorDiv(numerator, divisor)), remainder_(numerator - quotient_ * divisor),
          stepQuotient_(floorDiv(step, divisor)), stepRemainder_(step - stepQuotient_ * divisor),
          divisor_(divisor) {}

    std::int64_t value() const { return quotient_; }

    void nextRow() {
        quotient_ += stepQuotient_;
        remainder_ += stepRemainder_;
        if (remainder_ >= divisor_) {  // carry: the remainder stays in [0, divisor)
            ++quotient_;
            remainder_ -= divisor_;
        }
    }

private:
    std::int64_t quotient_ = 0, remainder_ = 0, stepQuotient_ = 0, stepRemainder_ = 0, divisor_ = 1;
};

// Up to two slanted edges bound a row from the left and up to two from the right.
struct RowBounds {
    std::array<SteppedQuotient, 2> lowest;   // first covered x of the row
    std::array<SteppedQuotient, 2> highest;  // last covered x of the row
    std::size_t lowestCount = 0, highestCount = 0;
};

// Rows whose centres lie within the triangle's height, tightened by a horizontal edge: a top edge
// keeps centres on it, a bottom edge does not.
std::pair<std::int64_t, std::int64_t> rowRange(const std::array<FixedPoint, 3>& corners, int height) {
    const auto [low, high] = std::minmax({corners[0].y, corners[1].y, corners[2].y});
    std::int64_t first = std::max<std::int64_t>(ceilDiv(low, kOne), 0);
    std::int64_t last = std::min<std::int64_t>(floorDiv(high, kOne), height - 1);
    for (std::size_t e = 0; e < 3; ++e) {
        const FixedPoint& a = corners[e];
        const FixedPoint& b = corners[(e + 1) % 3];
        if (a.y != b.y) continue;
        if (b.x > a.x) first = std::max(first, ceilDiv(a.y, kOne));  // top edge: y*256 >= a.y
        else last = std::min(last, floorDiv(a.y - 1, kOne));          // bottom edge: y*256 < a.y
    }
    return {first, last};
}

// Edge a->b of a clockwise triangle: E(x, y) = dx*(256y - a.y) - dy*(256x - a.x) is positive inside.
// A left edge (dy < 0) keeps E >= 0, a right edge (dy > 0) only E >= 1.
RowBounds slantedEdges(const std::array<FixedPoint, 3>& corners, std::int64_t firstRow) {
    RowBounds bounds;
    for (std::size_t e = 0; e < 3; ++e) {
        const FixedPoint& a = corners[e];
        const FixedPoint& b = corners[(e + 1) % 3];
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        const std::int64_t atColumn0 = dx * (kOne * firstRow - a.y) + dy * a.x;  // E(0, firstRow)
        if (dy < 0) {
            const std::int64_t divisor = -kOne * dy;  // E grows by this per pixel to the right
            // E(0) + divisor * x >= 0  <=>  x >= ceil(-E(0) / divisor)
            bounds.lowest[bounds.lowestCount++] = {-atColumn0 + divisor - 1, -kOne * dx, divisor};
        } else if (dy > 0) {
            const std::int64_t divisor = kOne * dy;  // E falls by this per pixel to the right
            // E(0) - divisor * x >= 1  <=>  x <= floor((E(0) - 1) / divisor)
            bounds.highest[bounds.highestCount++] = {atColumn0 - 1, kOne * dx, divisor};
        }
    }
    return bounds;
}

}  // namespace

void coverTriangle(const std::array<FixedPoint, 3>& clockwise, int width, int height, std::vector<Span>& spans) {
    const auto [firstRow, lastRow] = rowRange(clockwise, height);
    if (firstRow > lastRow) return;
    RowBounds bounds = slantedEdges(clockwise, firstRow);
    const std::span lowest(bounds.lowest.data(), bounds.lowestCount);
    const std::span highest(bounds.highest.data(), bounds.highestCount);
    for (std::int64_t y = firstRow; y <= lastRow; ++y) {
        std::int64_t begin = 0, end = width;  // scissored to the target
        for (SteppedQuotient& bound : lowest) {
            begin = std::max(begin, bound.value());
            bound.nextRow();
        }
        for (SteppedQuotient& bound : highest) {
            end = std::min(end, bound.value() + 1);
            bound.nextRow();
        }
        if (begin < end) spans.push_back({static_cast<int>(y), static_cast<int>(begin), static_cast<int>(end)});
    }
}

}  // namespace raster::detail
