#include "stretch.h"

#include <algorithm>
#include <cstring>

namespace present {

namespace {

// The source index whose pixel covers the centre of destination index `i`.
int nearest(int i, int sourceSize, int destinationSize)
{
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * sourceSize /
                            (2 * static_cast<std::int64_t>(destinationSize)));
}

// The position of destination index `i`'s centre among the source pixels' centres, in 4096ths of
// a pixel: (i + 1/2) * source / destination - 1/2, rounded down.
std::int64_t centre(int i, int sourceSize, int destinationSize)
{
    return (2 * static_cast<std::int64_t>(i) + 1) * sourceSize * wholeWeight /
               (2 * static_cast<std::int64_t>(destinationSize)) -
           wholeWeight / 2;
}

// One channel of a bilinear blend: the weights add up to 4096², so the sum stays below 2³².
std::uint32_t blendChannel(const std::array<std::uint32_t, 4>& pixels,
                           const std::array<std::uint32_t, 4>& weights, int shift)
{
    std::uint32_t sum = 1u << 23;  // rounds to the nearest
    for (int i = 0; i < 4; ++i)
        sum += ((pixels[i] >> shift) & 0xFF) * weights[i];
    return (sum >> 24) << shift;
}

// Blends the pixels left and right (by `wx`) on the rows above and below (by `wy`), all four
// channels; four equal pixels, as inside a flat area, are taken as they are.
std::uint32_t blend(std::uint32_t aboveLeft, std::uint32_t aboveRight, std::uint32_t belowLeft,
                    std::uint32_t belowRight, std::uint32_t wx, std::uint32_t wy)
{
    if (aboveLeft == aboveRight && belowLeft == belowRight && aboveLeft == belowLeft)
        return aboveLeft;
    const std::array<std::uint32_t, 4> pixels = {aboveLeft, aboveRight, belowLeft, belowRight};
    const std::uint32_t ux = wholeWeight - wx;
    const std::uint32_t uy = wholeWeight - wy;
    const std::array<std::uint32_t, 4> weights = {ux * uy, wx * uy, ux * wy, wx * wy};
    return blendChannel(pixels, weights, 0) | blendChannel(pixels, weights, 8) |
           blendChannel(pixels, weights, 16) | blendChannel(pixels, weights, 24);
}

// The row of the image as its rows describe it: the whole row where they are not given.
ImageRow rowOf(const Image& image, int y)
{
    return image.rows.empty() ? ImageRow{0, 0, image.width} : image.rows[y];
}

}  // namespace

StretchFilter filterFor(int sourceWidth, int sourceHeight, int destinationWidth,
                        int destinationHeight)
{
    const auto whole = [](int source, int destination) {
        return source > 0 && destination >= source && destination % source == 0;
    };
    return whole(sourceWidth, destinationWidth) && whole(sourceHeight, destinationHeight)
               ? StretchFilter::nearest
               : StretchFilter::bilinear;
}

void StretchPlan::Axis::plan(int sourceSize, int destinationSize, StretchFilter filter)
{
    first.resize(static_cast<std::size_t>(destinationSize));
    weight.assign(static_cast<std::size_t>(destinationSize), 0);
    for (int i = 0; i < destinationSize; ++i) {
        if (filter == StretchFilter::nearest) {
            first[i] = nearest(i, sourceSize, destinationSize);
            continue;
        }
        // Before the first centre and after the last, the edge pixel alone.
        const std::int64_t at = std::max<std::int64_t>(centre(i, sourceSize, destinationSize), 0);
        first[i] = static_cast<int>(std::min<std::int64_t>(at / wholeWeight, sourceSize - 1));
        if (first[i] < sourceSize - 1)
            weight[i] = static_cast<int>(at % wholeWeight);
    }
    // Both are monotonic: destination [reached[a], passed[b]) reads exactly what source [a, b)
    // changes.
    reached.assign(static_cast<std::size_t>(sourceSize) + 1, destinationSize);
    passed.assign(static_cast<std::size_t>(sourceSize) + 1, destinationSize);
    for (int i = 0, a = 0, b = 0; i < destinationSize; ++i) {
        for (; a <= last(i); ++a)
            reached[a] = i;
        for (; b <= first[i]; ++b)
            passed[b] = i;
    }
}

void StretchPlan::plan(int sourceWidth, int sourceHeight, int destinationWidth,
                       int destinationHeight, StretchFilter filter)
{
    const int sizes[5] = {sourceWidth, sourceHeight, destinationWidth, destinationHeight,
                          static_cast<int>(filter)};
    if (std::equal(sizes, sizes + 5, planned_))
        return;
    std::copy(sizes, sizes + 5, planned_);
    filter_ = filter;

    columns_.plan(sourceWidth, destinationWidth, filter);
    rows_.plan(sourceHeight, destinationHeight, filter);
    runs_.clear();
    for (int x = 0; x < destinationWidth; ++x) {
        const int from = columns_.first[x];
        if (!runs_.empty() && runs_.back().source + runs_.back().length == from)
            ++runs_.back().length;  // continues the run
        else
            runs_.push_back({x, from, 1});
    }
    shortRuns_ = runs_.size() * 4 > static_cast<std::size_t>(destinationWidth);
    for (std::vector<std::uint32_t>& row : scratch_)
        row.resize(static_cast<std::size_t>(sourceWidth));
}

Rect StretchPlan::map(const Rect& source) const
{
    const int left = columns_.reached[source.x];
    const int top = rows_.reached[source.y];
    return {left, top, std::max(columns_.passed[source.x + source.width] - left, 0),
            std::max(rows_.passed[source.y + source.height] - top, 0)};
}

void StretchPlan::copyColumns(std::uint32_t* row, const std::uint32_t* sourceRow, int begin,
                              int end) const
{
    // The run holding `begin`: the last one starting at or before it.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), begin,
                                [](int x, const Run& r) { return x < r.destination; }) -
               1;
    for (; run != runs_.end() && run->destination < end; ++run) {
        const int from = std::max(begin, run->destination);
        const int to = std::min(end, run->destination + run->length);
        std::memcpy(row + from, sourceRow + run->source + (from - run->destination),
                    static_cast<std::size_t>(to - from) * 4);
    }
}

void StretchPlan::draw(const Image& source, const PixelTarget& destination, const Rect& rect)
{
    if (filter_ == StretchFilter::nearest)
        drawNearest(source, destination, rect);
    else
        drawBilinear(source, destination, rect);
}

void StretchPlan::drawNearest(const Image& source, const PixelTarget& destination,
                              const Rect& rect) const
{
    const int left = rect.x;
    const int right = rect.x + rect.width;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint32_t* row = destination.pixels + static_cast<std::size_t>(y) * destination.pitch;
        const int from = rows_.first[y];
        if (y > rect.y && rows_.first[y - 1] == from) {
            // Magnified: the row above shows the same source row.
            std::memcpy(row + left, row - destination.pitch + left,
                        static_cast<std::size_t>(right - left) * 4);
            continue;
        }
        const ImageRow content = rowOf(source, from);
        // The destination columns that show the row's pixels; the rest show its fill.
        const int shownBegin = std::clamp(columns_.reached[content.begin], left, right);
        const int shownEnd = std::clamp(columns_.reached[content.end], shownBegin, right);
        std::fill(row + left, row + shownBegin, content.fill);
        const std::uint32_t* sourceRow =
            source.pixels.data() + static_cast<std::size_t>(from) * source.pitch;
        if (shortRuns_) {
            for (int x = shownBegin; x < shownEnd; ++x)
                row[x] = sourceRow[columns_.first[x]];
        } else {
            copyColumns(row, sourceRow, shownBegin, shownEnd);
        }
        std::fill(row + shownEnd, row + right, content.fill);
    }
}

const std::uint32_t* StretchPlan::resolved(const Image& source, int y, int begin, int end)
{
    // Rows come in ascending order, the row above before the one below: the lower-numbered row
    // held is the one no longer needed.
    const auto slot = static_cast<std::size_t>(scratchRows_[0] == y                ? 0
                                               : scratchRows_[1] == y              ? 1
                                               : scratchRows_[0] < scratchRows_[1] ? 0
                                                                                   : 1);
    std::uint32_t* row = scratch_[slot].data();
    if (scratchRows_[slot] != y) {
        // The row's range inside [begin, end), and its fill around it.
        const ImageRow content = rowOf(source, y);
        const int shownBegin = std::clamp(content.begin, begin, end);
        const int shownEnd = std::clamp(content.end, shownBegin, end);
        std::fill(row + begin, row + shownBegin, content.fill);
        std::memcpy(row + shownBegin,
                    source.pixels.data() + static_cast<std::size_t>(y) * source.pitch + shownBegin,
                    static_cast<std::size_t>(shownEnd - shownBegin) * 4);
        std::fill(row + shownEnd, row + end, content.fill);
        scratchRows_[slot] = y;
    }
    return row;
}

void StretchPlan::drawBilinear(const Image& source, const PixelTarget& destination,
                               const Rect& rect)
{
    if (rect.empty())
        return;
    scratchRows_ = {-1, -1};  // the image may have changed since the last rectangle
    const int left = rect.x;
    const int right = rect.x + rect.width;
    // The source columns the rectangle reads.
    const int begin = columns_.first[left];
    const int end = columns_.last(right - 1) + 1;
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        std::uint32_t* row = destination.pixels + static_cast<std::size_t>(y) * destination.pitch;
        const int above = rows_.first[y];
        const int below = rows_.last(y);
        const ImageRow aboveRow = rowOf(source, above);
        const ImageRow belowRow = rowOf(source, below);
        // Rows all of one colour where the rectangle reads them are that colour.
        const auto plain = [&](const ImageRow& r) { return r.end <= begin || end <= r.begin; };
        if (plain(aboveRow) && plain(belowRow) && aboveRow.fill == belowRow.fill) {
            std::fill(row + left, row + right, aboveRow.fill);
            continue;
        }
        const std::uint32_t* upper = resolved(source, above, begin, end);
        const std::uint32_t* lower = resolved(source, below, begin, end);
        const auto wy = static_cast<std::uint32_t>(rows_.weight[y]);
        for (int x = left; x < right; ++x) {
            const int from = columns_.first[x];
            const int next = columns_.last(x);
            row[x] = blend(upper[from], upper[next], lower[from], lower[next],
                           static_cast<std::uint32_t>(columns_.weight[x]), wy);
        }
    }
}

}  // namespace present
