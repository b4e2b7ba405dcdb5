// Lazily cleared surfaces: whatever was drawn before a clear is gone after it, through every way
// of reading, while rows nothing touched since the clear are only marked, and each row tells which
// of its columns hold anything but its fill.
#include <raster.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(LazySurface, AClearHidesEarlierDrawingFromEveryReader)
{
    const std::uint32_t green = 0x00FF00, clearColor = 0xABCDEF;
    raster::ColorSurface color(4, 3);
    color.clear(0x000000);
    std::ranges::fill(color.span(1, 1, 3), green);  // something drawn on row 1, columns 1 and 2
    EXPECT_EQ(color.at(2, 1), green);
    EXPECT_EQ(color.rowExtent(1), (raster::RowExtent<std::uint32_t>{0x000000, 1, 3}));
    EXPECT_EQ(color.rowExtent(0), (raster::RowExtent<std::uint32_t>{0x000000, 0, 0}));

    color.clear(clearColor);
    EXPECT_EQ(color.at(2, 1), clearColor);
    EXPECT_EQ(color.rowExtent(1), (raster::RowExtent<std::uint32_t>{clearColor, 0, 0}));
    EXPECT_EQ(color.row(1)[3], clearColor) << "a row takes the clear value when it is next written";
    EXPECT_TRUE(
        std::ranges::all_of(color.pixels(), [&](std::uint32_t p) { return p == clearColor; }));
    EXPECT_EQ(color.rowExtent(2), (raster::RowExtent<std::uint32_t>{clearColor, 0, 4}))
        << "all of a surface handed out counts as drawn";

    raster::DepthSurface depth(2, 2);
    depth.clear(0.0f);
    std::ranges::fill(depth.row(0), std::uint16_t{7});
    depth.clear(1.0f);
    EXPECT_EQ(depth.at(1, 0), 65535);
    EXPECT_EQ(depth.values()[0], 65535);
}

// A row drawn on, cleared and drawn on elsewhere holds only the clear value and the new drawing in
// its storage, whether the clear value is the one it held or another.
TEST(LazySurface, TakingAClearErasesWhatWasDrawnBefore)
{
    const std::uint32_t green = 0x00FF00, blue = 0x0000FF;
    for (const std::uint32_t second : {0x000000u, 0xFF0000u}) {
        SCOPED_TRACE(second);
        raster::ColorSurface color(6, 1);
        color.clear(0x000000);
        std::ranges::fill(color.span(0, 1, 4), green);
        color.clear(second);
        std::ranges::fill(color.span(0, 4, 6), blue);
        EXPECT_EQ(color.rowExtent(0), (raster::RowExtent<std::uint32_t>{second, 4, 6}));
        const auto stored = color.storage();
        EXPECT_TRUE(std::all_of(stored.begin(), stored.begin() + 4,
                                [&](std::uint32_t p) { return p == second; }));
        EXPECT_EQ(stored[5], blue);
    }
}

// Rows handed out for writing, and spans of no columns, count nothing as drawn; a row taken that
// way still takes the next clear value whole.
TEST(LazySurface, RowsTakenWithoutDrawingHoldNothingDrawn)
{
    using Extent = raster::RowExtent<std::uint32_t>;
    const std::uint32_t green = 0x00FF00, blue = 0x0000FF;
    raster::ColorSurface color(6, 2);
    color.clear(0x000000);
    color.rows(0, 2);
    EXPECT_TRUE(color.span(1, 3, 3).empty());
    EXPECT_EQ(color.rowExtent(0), (Extent{0x000000, 0, 0}));
    EXPECT_EQ(color.rowExtent(1), (Extent{0x000000, 0, 0}));
    std::ranges::fill(color.span(1, 4, 5), green);
    EXPECT_EQ(color.rowExtent(1), (Extent{0x000000, 4, 5})) << "the empty span marked nothing";

    color.clear(blue);
    std::ranges::fill(color.span(0, 5, 6), green);
    EXPECT_EQ(color.rowExtent(0), (Extent{blue, 5, 6}));
    const auto stored = color.storage();
    EXPECT_TRUE(std::all_of(stored.begin(), stored.begin() + 5,
                            [&](std::uint32_t p) { return p == blue; }));
}

// Values moved into memory the surface does not own read as they did; cleared into memory of
// which nothing is known, every row comes out whole, and cleared back into memory whose rows it
// recorded, only what was drawn there is rewritten.
TEST(LazySurface, MovedBetweenMemoriesItReadsAsItShould)
{
    using Extent = raster::RowExtent<std::uint32_t>;
    const std::uint32_t green = 0x00FF00, blue = 0x0000FF, junk = 0xDEADBEEF;
    raster::ColorSurface color(6, 2);
    color.clear(0x000000);
    std::ranges::fill(color.span(0, 1, 3), green);
    const std::vector<Extent> ownHolds(color.holds().begin(), color.holds().end());

    std::vector<std::uint32_t> lent(12, junk);
    color.moveTo(lent.data());
    EXPECT_FALSE(color.inOwnMemory());
    EXPECT_EQ(color.storage().data(), lent.data());
    EXPECT_EQ(color.at(2, 0), green);
    EXPECT_EQ(color.at(4, 1), 0x000000u);
    EXPECT_EQ(color.rowExtent(0), (Extent{0x000000, 1, 3}));

    std::vector<std::uint32_t> unknown(12, junk);
    color.clearInto(unknown.data(), {}, blue);
    std::ranges::fill(color.span(1, 4, 5), green);
    color.settled();
    EXPECT_EQ(unknown, (std::vector<std::uint32_t>{blue, blue, blue, blue, blue, blue, blue, blue,
                                                   blue, blue, green, blue}));

    color.clearInto(nullptr, ownHolds, 0x000000);
    EXPECT_TRUE(color.inOwnMemory());
    const auto stored = color.settled();
    EXPECT_TRUE(std::ranges::all_of(stored, [](std::uint32_t p) { return p == 0x000000; }))
        << "what was drawn in the surface's own memory before it left is cleared";
}

}  // namespace
