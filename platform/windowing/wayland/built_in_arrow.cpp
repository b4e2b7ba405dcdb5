#include "built_in_arrow.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace windowing {
namespace {

// The arrow at size 24, its tip at the top left: '#' the white edge, 'o' the black inside.
constexpr std::array<std::string_view, 19> arrowRows = {
    "#           ", "##          ", "#o#         ", "#oo#        ", "#ooo#       ",
    "#oooo#      ", "#ooooo#     ", "#oooooo#    ", "#ooooooo#   ", "#oooooooo#  ",
    "#ooooooooo# ", "#oooooo#####", "#ooo#oo#    ", "#oo##oo#    ", "#o#  #oo#   ",
    "##   #oo#   ", "#     #oo#  ", "      #oo#  ", "       ##   ",
};
constexpr int arrowWidth = static_cast<int>(arrowRows[0].size());
constexpr int arrowHeight = static_cast<int>(arrowRows.size());
constexpr int largestScale = 8;

// Premultiplied ARGB of a character of the drawing.
std::uint32_t pixelOf(char c)
{
    return c == '#' ? 0xffffffff : c == 'o' ? 0xff000000 : 0;
}

}  // namespace

CursorImage builtInArrow(int size)
{
    const int scale = std::clamp(size / 24, 1, largestScale);
    CursorImage image;
    image.width = arrowWidth * scale;
    image.height = arrowHeight * scale;
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(pixelOf(arrowRows[y / scale][x / scale]));
    return image;
}

}  // namespace windowing
