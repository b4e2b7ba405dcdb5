#include "damage.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace present {
namespace {

// The columns of a row that changed from `before` to `now`, as [first, second); empty when none.
std::pair<int, int> changedColumns(const ImageRow& before, const ImageRow& now, int width)
{
    if (before.fill != now.fill)
        return {0, width};
    if (before.begin == before.end)
        return {now.begin, now.end};
    if (now.begin == now.end)
        return {before.begin, before.end};
    return {std::min(before.begin, now.begin), std::max(before.end, now.end)};
}

long area(const Rect& rect)
{
    return long{rect.width} * rect.height;
}

constexpr int block = 16;  // pixels compared at once where both sides have pixels

// The pixels of one side of a row over some columns; `pixels` holds column `first`'s.
struct Pixels {
    const std::uint32_t* pixels;
    int first;

    const std::uint32_t* from(int x) const { return pixels + (x - first); }
    std::uint32_t at(int x) const { return *from(x); }
};
// A side that shows its fill over those columns.
struct Fill {
    std::uint32_t fill;
    std::uint32_t at(int) const { return fill; }
};

// Calls `changed(begin, end)` for each run of columns of [begin, end) where the sides differ.
template <class Before, class Now, class Changed>
void compareColumns(Before before, Now now, int begin, int end, Changed changed)
{
    int x = begin;
    while (x < end) {
        if constexpr (std::is_same_v<Before, Pixels> && std::is_same_v<Now, Pixels>)
            while (x + block <= end &&
                   std::memcmp(before.from(x), now.from(x), block * sizeof(std::uint32_t)) == 0)
                x += block;  // equal blocks are skipped at a glance
        while (x < end && before.at(x) == now.at(x))
            ++x;
        const int first = x;
        while (x < end && before.at(x) != now.at(x))
            ++x;
        if (x > first)
            changed(first, x);
    }
}

}  // namespace

void RectList::add(const Rect& rect)
{
    if (rects_.size() == capacity)
        rects_.back() = hull(rects_.back(), rect);
    else
        rects_.push_back(rect);
}

void ShownRows::changedIn(const Image& image, RectList& changed) const
{
    changed.clear();
    if (image.rows.empty() || rows_.size() != static_cast<std::size_t>(image.height) ||
        width_ != image.width) {
        changed.add({0, 0, image.width, image.height});
        return;
    }
    const auto columns = [&](int y) {
        return changedColumns(rows_[y], image.rows[y], image.width);
    };
    // A row is unchanged only where it shows the same fill alone in both images.
    const auto isChanged = [&](int y) {
        const ImageRow& before = rows_[y];
        const ImageRow& now = image.rows[y];
        return before.fill != now.fill || before.begin != before.end || now.begin != now.end;
    };
    int first = 0;
    while (first < image.height && !isChanged(first))
        ++first;
    int last = image.height - 1;
    while (last > first && !isChanged(last))
        --last;
    // Bands no taller than an even share of the changed rows, so that their rectangles follow the
    // outline of what changed rather than boxing it whole.
    const int tallest = (last - first + bands) / bands;
    Rect band{0, 0, 0, 0};  // the band of changed rows being gathered; empty: none
    for (int y = first; y <= last; ++y) {
        const auto [begin, end] = columns(y);
        if (begin >= end)
            continue;
        const Rect row{begin, y, end - begin, 1};
        if (band.height > 0 && band.y + band.height == y && band.height < tallest) {
            band = hull(band, row);
            continue;
        }
        if (band.height > 0)
            changed.add(band);
        band = row;
    }
    if (band.height > 0)
        changed.add(band);
}

void ShownRows::record(const Image& image)
{
    rows_.assign(image.rows.begin(), image.rows.begin() + (image.rows.empty() ? 0 : image.height));
    width_ = image.width;
}

void ShownImage::findChangedRuns(const Image& image, int y)
{
    const ImageRow& before = rows_[y];
    const ImageRow& now = image.rows[y];
    const auto addRun = [&](int begin, int end) {
        if (!runs_.empty() && runs_.back().y == y && runs_.back().end == begin)
            runs_.back().end = end;
        else
            runs_.push_back({y, begin, end});
    };
    if (before.fill != now.fill) {
        addRun(0, image.width);
        return;
    }
    // Columns where the sides change between pixels and fill, in order.
    std::array<int, 4> edges = {before.begin, before.end, now.begin, now.end};
    if (before.begin == before.end)
        edges[0] = edges[1] = now.begin;
    if (now.begin == now.end)
        edges[2] = edges[3] = edges[0];
    std::sort(edges.begin(), edges.end());
    const Pixels kept{pixels_.data() + offsets_[y], before.begin};
    const Pixels drawn{image.pixels.data() + static_cast<std::size_t>(y) * image.pitch, 0};
    const auto inside = [](const ImageRow& row, int x) { return row.begin <= x && x < row.end; };
    const auto add = [&](int begin, int end) { addRun(begin, end); };
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int begin = edges[i];
        const int end = edges[i + 1];
        if (begin == end)
            continue;
        const bool keptThere = inside(before, begin);
        const bool drawnThere = inside(now, begin);
        if (keptThere && drawnThere)
            compareColumns(kept, drawn, begin, end, add);
        else if (keptThere)
            compareColumns(kept, Fill{now.fill}, begin, end, add);
        else if (drawnThere)
            compareColumns(Fill{before.fill}, drawn, begin, end, add);
    }
}

void ShownImage::gather(long looseness)
{
    // Whether the rectangle grown to cover the run covers at most `looseness` eighths of the
    // changed pixels it then holds.
    const auto takes = [looseness](const Gathered& gathered, const Rect& run) {
        return 8 * area(hull(gathered.rect, run)) <= looseness * (gathered.changed + run.width);
    };
    const auto grown = [](const Gathered& gathered, const Rect& run) {
        return Gathered{hull(gathered.rect, run), gathered.changed + run.width};
    };
    const auto endsBefore = [](const Gathered& gathered, const Rect& run) {
        return gathered.rect.x + gathered.rect.width <= run.x;
    };
    const auto end = [this](const Gathered& gathered) { ended_.push_back(gathered.rect); };
    ended_.clear();
    open_.clear();
    for (std::size_t r = 0; r < runs_.size();) {
        const int y = runs_[r].y;
        if (!open_.empty() && open_.front().rect.y + open_.front().rect.height != y) {
            std::ranges::for_each(open_, end);  // a row without changes between
            open_.clear();
        }
        next_.clear();
        std::size_t above = 0;  // the first rectangle of open_ that no run of this row has reached
        for (; r < runs_.size() && runs_[r].y == y; ++r) {
            const Rect run{runs_[r].begin, y, runs_[r].end - runs_[r].begin, 1};
            if (!next_.empty() && takes(next_.back(), run)) {
                next_.back() = grown(next_.back(), run);  // beside a run of this row
                continue;
            }
            // Of the rectangles wholly left of the run, all but the nearest end.
            while (above + 1 < open_.size() && endsBefore(open_[above + 1], run))
                end(open_[above++]);
            if (above < open_.size() && endsBefore(open_[above], run) && !takes(open_[above], run))
                end(open_[above++]);
            if (above < open_.size() && takes(open_[above], run))
                next_.push_back(grown(open_[above++], run));
            else
                next_.push_back({run, run.width});
        }
        std::for_each(open_.begin() + static_cast<std::ptrdiff_t>(above), open_.end(), end);
        std::swap(open_, next_);
    }
    std::ranges::for_each(open_, end);
}

void ShownImage::changedIn(const Image& image, RectList& changed)
{
    changed.clear();
    if (image.rows.empty() || rows_.size() != static_cast<std::size_t>(image.height) ||
        width_ != image.width) {
        changed.add({0, 0, image.width, image.height});
        return;
    }
    runs_.clear();
    for (int y = 0; y < image.height; ++y)
        findChangedRuns(image, y);
    // An eighth more than the changed pixels, looser where the list cannot hold that many.
    long looseness = 9;
    gather(looseness);
    while (ended_.size() > RectList::capacity && looseness < 4096)
        gather(looseness *= 2);
    for (const Rect& rect : ended_)
        changed.add(rect);
}

void ShownImage::record(const Image& image)
{
    const std::size_t height = image.rows.empty() ? 0 : static_cast<std::size_t>(image.height);
    rows_.assign(image.rows.begin(), image.rows.begin() + static_cast<std::ptrdiff_t>(height));
    width_ = image.width;
    offsets_.resize(height);
    std::size_t total = 0;
    for (std::size_t y = 0; y < height; ++y) {
        offsets_[y] = total;
        total += static_cast<std::size_t>(rows_[y].end - rows_[y].begin);
    }
    pixels_.resize(total);
    for (std::size_t y = 0; y < height; ++y)
        std::copy_n(image.pixels.data() + y * static_cast<std::size_t>(image.pitch) +
                        rows_[y].begin,
                    rows_[y].end - rows_[y].begin, pixels_.data() + offsets_[y]);
}

void DamageHistory::remember(std::span<const Rect> changes)
{
    // Copies only the rectangles each list holds, not its whole capacity.
    const auto assign = [](RectList& list, std::span<const Rect> rects) {
        list.clear();
        for (const Rect& rect : rects)
            list.add(rect);
    };
    for (std::size_t i = frames_.size() - 1; i > 0; --i)
        assign(frames_[i], frames_[i - 1].rects());
    assign(frames_[0], changes);
    known_ = std::min(known_ + 1, static_cast<int>(frames_.size()));
}

}  // namespace present
