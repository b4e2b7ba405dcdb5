// Lazily cleared surfaces: whatever was drawn before a clear is gone after it, through every way
// of reading, while rows nothing touched since the clear are still only flagged.
#include <raster.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(LazySurface, AClearHidesEarlierDrawingFromEveryReader)
{
    raster::ColorSurface color(4, 3);
    color.clear(0x000000);
    std::ranges::fill(color.row(1), 0x00FF00u);  // something drawn on row 1
    EXPECT_EQ(color.at(2, 1), 0x00FF00u);
    EXPECT_EQ(color.clearedRows()[1], 0);
    EXPECT_EQ(color.clearedRows()[0], 1) << "untouched rows are never written";

    color.clear(0xABCDEF);
    EXPECT_EQ(color.at(2, 1), 0xABCDEFu);
    EXPECT_EQ(color.clearedRows()[1], 1);
    EXPECT_EQ(color.row(1)[3], 0xABCDEFu) << "a row takes the clear value when it is next written";
    EXPECT_TRUE(std::ranges::all_of(color.pixels(), [](std::uint32_t p) { return p == 0xABCDEF; }));
    EXPECT_TRUE(
        std::ranges::none_of(color.clearedRows(), [](std::uint8_t flag) { return flag != 0; }));

    raster::DepthSurface depth(2, 2);
    depth.clear(0.0f);
    std::ranges::fill(depth.row(0), std::uint16_t{7});
    depth.clear(1.0f);
    EXPECT_EQ(depth.at(1, 0), 65535);
    EXPECT_EQ(depth.values()[0], 65535);
}

}  // namespace
