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

// For each source index and one past the last, the first destination index showing it or a later
// one: the destination range [first[a], first[b]) shows exactly the source range [a, b).
void planFirsts(std::vector<int>& first, int sourceSize, int destinationSize)
{
    first.resize(static_cast<std::size_t>(sourceSize) + 1);
    int next = 0;
    for (int i = 0; i < destinationSize; ++i)
        for (const int from = nearest(i, sourceSize, destinationSize); next <= from; ++next)
            first[next] = i;
    std::fill(first.begin() + next, first.end(), destinationSize);
}

}  // namespace

void StretchPlan::plan(int sourceWidth, int sourceHeight, int destinationWidth,
                       int destinationHeight)
{
    const int sizes[4] = {sourceWidth, sourceHeight, destinationWidth, destinationHeight};
    if (std::equal(sizes, sizes + 4, planned_))
        return;
    std::copy(sizes, sizes + 4, planned_);

    runs_.clear();
    for (int x = 0; x < destinationWidth; ++x) {
        const int from = nearest(x, sourceWidth, destinationWidth);
        if (!runs_.empty() && runs_.back().source + runs_.back().length == from)
            ++runs_.back().length;  // continues the run
        else
            runs_.push_back({x, from, 1});
    }
    sourceRows_.resize(static_cast<std::size_t>(destinationHeight));
    for (int y = 0; y < destinationHeight; ++y)
        sourceRows_[y] = nearest(y, sourceHeight, destinationHeight);
    planFirsts(firstColumnOf_, sourceWidth, destinationWidth);
    planFirsts(firstRowOf_, sourceHeight, destinationHeight);
}

Rect StretchPlan::map(const Rect& source) const
{
    const int left = firstColumnOf_[source.x];
    const int top = firstRowOf_[source.y];
    return {left, top, firstColumnOf_[source.x + source.w] - left,
            firstRowOf_[source.y + source.h] - top};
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

void StretchPlan::draw(const Image& source, const PixelTarget& destination, const Rect& rect) const
{
    const int left = rect.x;
    const int right = rect.x + rect.w;
    for (int y = rect.y; y < rect.y + rect.h; ++y) {
        std::uint32_t* row = destination.pixels + static_cast<std::size_t>(y) * destination.pitch;
        const int from = sourceRows_[y];
        const ImageRow content =
            source.rows.empty() ? ImageRow{0, 0, source.width} : source.rows[from];
        // The destination columns that show the row's pixels; the rest show its fill.
        const int shownBegin = std::clamp(firstColumnOf_[content.begin], left, right);
        const int shownEnd = std::clamp(firstColumnOf_[content.end], shownBegin, right);
        std::fill(row + left, row + shownBegin, content.fill);
        copyColumns(row, source.pixels.data() + static_cast<std::size_t>(from) * source.pitch,
                    shownBegin, shownEnd);
        std::fill(row + shownEnd, row + right, content.fill);
    }
}

}  // namespace present
