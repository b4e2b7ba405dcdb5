#include "damage.h"

#include <algorithm>

namespace present {
namespace {

// The smallest rectangle covering both.
Rect hull(const Rect& a, const Rect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w);
    const int bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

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

}  // namespace

void RectList::add(const Rect& rect)
{
    if (count_ == capacity)
        rects_[capacity - 1] = hull(rects_[capacity - 1], rect);
    else
        rects_[count_++] = rect;
}

RectList ShownRows::changedIn(const Image& image) const
{
    RectList changed;
    if (image.rows.empty() || rows_.size() != static_cast<std::size_t>(image.height) ||
        width_ != image.width) {
        changed.add({0, 0, image.width, image.height});
        return changed;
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
    const int tallest = (last - first + RectList::capacity) / RectList::capacity;
    Rect band{0, 0, 0, 0};  // the band of changed rows being gathered; empty: none
    for (int y = first; y <= last; ++y) {
        const auto [begin, end] = columns(y);
        if (begin >= end)
            continue;
        const Rect row{begin, y, end - begin, 1};
        if (band.h > 0 && band.y + band.h == y && band.h < tallest) {
            band = hull(band, row);
            continue;
        }
        if (band.h > 0)
            changed.add(band);
        band = row;
    }
    if (band.h > 0)
        changed.add(band);
    return changed;
}

void ShownRows::record(const Image& image)
{
    rows_.assign(image.rows.begin(), image.rows.begin() + (image.rows.empty() ? 0 : image.height));
    width_ = image.width;
}

void DamageHistory::remember(std::span<const Rect> damage)
{
    std::move_backward(frames_.begin(), frames_.end() - 1, frames_.end());
    frames_[0] = RectList{};
    for (const Rect& rect : damage)
        frames_[0].add(rect);
    known_ = std::min(known_ + 1, static_cast<int>(frames_.size()));
}

}  // namespace present
