// The rows handed to the presenter, read again only where they may have changed, must equal a
// reading of every row after each of a sequence of clears and draws.
#include "presented_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

// Every row of the surface as the presenter reads it.
std::vector<present::ImageRow> everyRow(const raster::ColorSurface& surface)
{
    std::vector<present::ImageRow> rows;
    for (int y = 0; y < surface.height(); ++y) {
        const raster::RowExtent<std::uint32_t> row = surface.rowExtent(y);
        rows.push_back({row.fill, row.begin, row.end});
    }
    return rows;
}

TEST(PresentedRows, MatchEveryRowAfterEachClearAndDraw)
{
    raster::ColorSurface surface(8, 6);
    const auto draw = [&](int y, int begin, int end) {
        std::ranges::fill(surface.span(y, begin, end), 0xFF00FF00u);
    };
    const struct {
        const char* name;
        std::function<void()> step;
    } steps[] = {
        {"nothing drawn yet", [] {}},
        {"rows 1 and 2 drawn", [&] { draw(1, 2, 5), draw(2, 0, 8); }},
        {"a clear to the same colour", [&] { surface.clear(0); }},
        {"rows 0 and 5 drawn, rows between untouched", [&] { draw(0, 1, 2), draw(5, 6, 8); }},
        {"row 3 drawn after a clear", [&] { surface.clear(0), draw(3, 0, 1); }},
        {"a clear to another colour", [&] { surface.clear(0xFF0000FFu); }},
        {"the whole surface read", [&] { surface.pixels(); }},
        {"a clear after reading it whole", [&] { surface.clear(0xFF0000FFu); }},
    };
    d3d9::PresentedRows rows(surface.height());
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        const std::span<const present::ImageRow> presented = rows.update(surface);
        const std::vector<present::ImageRow> expected = everyRow(surface);
        ASSERT_EQ(presented.size(), expected.size());
        for (std::size_t y = 0; y < expected.size(); ++y) {
            EXPECT_EQ(presented[y].fill, expected[y].fill) << "row " << y;
            EXPECT_EQ(presented[y].begin, expected[y].begin) << "row " << y;
            EXPECT_EQ(presented[y].end, expected[y].end) << "row " << y;
        }
    }
}

}  // namespace
