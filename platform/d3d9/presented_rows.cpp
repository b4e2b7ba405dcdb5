/*
 * Refreshes a cached row list in place; the returned span views that cache, so the next update
 * changes what it shows.
 */
#include "presented_rows.h"

#include <algorithm>

namespace d3d9 {

PresentedRows::PresentedRows(int height)
    : rows_(static_cast<std::size_t>(std::max(height, 0))), taken_{0, std::max(height, 0)}
{
}

std::span<const present::ImageRow> PresentedRows::update(const raster::ColorSurface& backBuffer)
{
    const std::pair<int, int> taken = backBuffer.takenRows();
    // Rows outside both ranges stood for the clear then and do now.
    int first = std::min(taken.first, taken_.first);
    // Rows 10 to 20 taken before and 15 to 30 now give the range 10 to 30, end excluded.
    int end = std::max(taken.second, taken_.second);
    // An empty optional differs from every colour, so the first update reads all rows.
    if (clear_ != backBuffer.clearValue()) {
        first = 0;
        end = backBuffer.height();
    }
    for (int y = first; y < end; ++y) {
        const raster::RowExtent<std::uint32_t> row = backBuffer.rowExtent(y);
        rows_[y] = {row.fill, row.begin, row.end};
    }
    taken_ = taken;
    clear_ = backBuffer.clearValue();
    return rows_;
}

}  // namespace d3d9
