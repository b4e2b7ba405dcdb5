// The title bar's text and drawing: UTF-8 decoding, the title fitted with an ellipsis, a missing
// or corrupt font (buttons and no text), and golden images of the bar at scales 1 and 2 in each
// look. The golden images hold exactly outside the title's room; inside it, where FreeType's
// rasterisation may change with its version, the text's extent and ink are compared within a
// tolerance. On a mismatch the actual image is saved beside a copy of the expected one in the
// build folder.
#include "geometry_printers.h"
#include "png_image.h"
#include "title_bar/frame_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace windowing::title_bar;
using present::Rect;

// Checks the title's text handling on its own first, from tables and a real font, and then the
// pixels drawn from it. Drawing tests share one path: a request becomes a layout, the layout gives
// the band's size in device pixels, and drawBand fills a buffer of that size. The buffer is then
// either counted against a plain colour or stacked with others and compared with a stored image.
// Tests that need real glyphs skip themselves when the font does not open, so what can be checked
// without it has to come before that point.
constexpr const char* programTitle = "Our Direct3D Program";

// A malformed sequence gives one U+FFFD for each of its bytes, not one for the sequence: the
// cut-short E2 80 gives two and the three-byte surrogate ED A0 80 gives three.
TEST(TitleText, Utf8DecodesToCharactersAndEachStrayByteToOneReplacement)
{
    struct Case {
        std::string utf8;
        std::u32string characters;
    };
    // The literal with \xFF is split in two because a hex escape takes as many hex digits as
    // follow it, and the letter b is one.
    const std::vector<Case> cases = {
        {"Cone", U"Cone"},
        {"\xC3\xA9t\xC3\xA9", U"\u00E9t\u00E9"},
        {"\xE2\x80\xA6", U"\u2026"},
        {"\xF0\x9F\x8D\xA6", U"\U0001F366"},
        {"a\xFF"
         "b",
         U"a\uFFFDb"},
        {"\xE2\x80", U"\uFFFD\uFFFD"},            // cut short
        {"\xC0\xAF", U"\uFFFD\uFFFD"},            // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {"", U""},
    };
    for (const Case& test : cases) {
        const std::vector<char32_t> decoded = windowing::title_bar::decodeUtf8(test.utf8);
        EXPECT_EQ(std::u32string(decoded.begin(), decoded.end()), test.characters) << test.utf8;
    }
}

// The ellipsis costs width too, so characters are dropped until the rest and the ellipsis fit
// together. With four advances of 10 and an ellipsis of 8, width 39 keeps three (30 + 8 = 38), 28
// keeps two exactly, and 27 keeps only one.
TEST(TitleText, ATitleTooWideKeepsWhatFitsBeforeAnEllipsis)
{
    const std::vector<int> advances = {10, 10, 10, 10};
    struct Case {
        int width;
        Fit fit;
    };
    // At 40 the whole title fits exactly and no ellipsis is added. From 17 down to 8 the ellipsis
    // stands alone, and at 7 not even that fits, so the result is no characters and no ellipsis.
    for (const Case test : {Case{41, {4, false}}, Case{40, {4, false}}, Case{39, {3, true}},
                            Case{28, {2, true}}, Case{27, {1, true}}, Case{17, {0, true}},
                            Case{8, {0, true}}, Case{7, {0, false}}, Case{0, {0, false}}})
        EXPECT_EQ(fitAdvances(advances, 8, test.width), test.fit) << test.width;
    // An empty title fits in no width at all, so it must not be reported as cut.
    EXPECT_EQ(fitAdvances({}, 8, 0), (Fit{0, false}));
}

TEST(TitleText, AMissingOrCorruptFontOpensNothing)
{
    EXPECT_EQ(TitleFont::open("no-such-font.ttf"), nullptr);
    const std::filesystem::path corrupt = "corrupt-font.ttf";
    std::ofstream(corrupt) << "\x00\x01\x00\x00 not really a font";
    EXPECT_EQ(TitleFont::open(corrupt), nullptr);
    std::filesystem::remove(corrupt);
    const std::filesystem::path empty = "empty-font.ttf";
    // The braces make a temporary stream, which creates the zero-length file and closes it at the
    // semicolon. With parentheses the statement would declare a variable named empty instead.
    std::ofstream{empty};
    EXPECT_EQ(TitleFont::open(empty), nullptr);
    std::filesystem::remove(empty);
}

// Gives null when the font cannot be opened, so callers test the pointer before they render and
// skip if it is null.
std::unique_ptr<TitleFont> openTitleFont()
{
    return TitleFont::open(titleFontPath);
}

TEST(TitleText, TheTitleIsEllipsisedToTheWidthItHas)
{
    std::unique_ptr<TitleFont> font = openTitleFont();
    if (!font)
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // A limit of 1000 is far more than the title needs, so this is its natural width, against
    // which the narrower renderings are measured.
    const TextImage whole = font->render(programTitle, 14, 1000);
    ASSERT_GT(whole.width, 100);
    EXPECT_EQ(whole.height, 17);
    int last = whole.width;
    // The widths run downward. The first is an exact fit, and one pixel less already forces an
    // ellipsis. Keeping the previous width in `last` checks that less room never gives a wider
    // line.
    for (int width : {whole.width, whole.width - 1, 120, 60, 20}) {
        const TextImage line = font->render(programTitle, 14, width);
        EXPECT_LE(line.width, width);
        EXPECT_LE(line.width, last);
        // The lower bound catches a fit that drops too much: with room for 120 pixels the line
        // must be between 105 and 120 wide.
        EXPECT_GT(line.width, width - 16) << width;  // no more than a letter's room left
        last = line.width;
    }
    EXPECT_TRUE(font->render(programTitle, 14, 3).empty());
    EXPECT_TRUE(font->render("", 14, 100).empty());
    // At scale 2 the glyphs are drawn at twice the size, not doubled.
    const TextImage twice = font->render(programTitle, 28, 2000);
    // Text rendered at 28 need not be exactly twice as wide as at 14, so 8 pixels of difference
    // are allowed. The height is exact: 2 * 17 - 1 = 33.
    EXPECT_NEAR(twice.width, 2 * whole.width, 8);
    EXPECT_EQ(twice.height, 2 * whole.height - 1);
}

// Draws the top band of a window of this width, as one image; empty where no pixels differ from
// the bar's colour in the title's room.
PixelImage drawTop(const FrameLayout& layout, const Look& look, const TextImage& title)
{
    const Rect size = layout.bandPixels[0];
    // The pixels start at zero, which is fully transparent, and the buffer has exactly the band's
    // device size.
    PixelImage image{
        size.width, size.height,
        std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height)};
    // drawBand writes through to image.pixels, so the image returned below holds what it drew.
    drawBand({image.pixels, size.width, size.height}, layout, Band::top, look, title);
    return image;
}

// Counts the pixels in the area whose whole 32-bit value, alpha included, is not the colour. The
// right and bottom edges are exclusive. Nothing is clipped, so the area must lie inside the image.
int pixelsDifferentFrom(const PixelImage& image, const Rect& area, std::uint32_t colour)
{
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            count += image.pixels[static_cast<std::size_t>(y) * image.width + x] != colour;
    return count;
}

TEST(TitleBarDrawing, WithoutAFontTheBarHasItsButtonsAndNoText)
{
    const FrameLayout layout = layoutFrame({.client = {400, 300}});
    // An empty look and an empty title stand for the bar as drawn when no font could be opened.
    const PixelImage bare = drawTop(layout, {}, {});
    // The bar's colour is sampled from the drawing three rows below the bar's top, then pinned to
    // an opaque light grey. The counts below all compare with this sample.
    const std::uint32_t bar =
        bare.pixels[static_cast<std::size_t>(layout.bar.y + 3) * bare.width + 200];
    EXPECT_EQ(bar, 0xFFEBEBEBu);
    // The title's room, less the rounded corner and the line under the bar.
    const Rect room{layout.title.x + cornerRadius, layout.title.y + 2,
                    layout.title.width - 2 * cornerRadius, layout.title.height - 4};
    EXPECT_EQ(pixelsDifferentFrom(bare, room, bar), 0);
    // The buttons are dereferenced without a check, so the window here must be wide enough to show
    // them all.
    for (const std::optional<Rect>& button : layout.buttons)
        EXPECT_GT(pixelsDifferentFrom(bare, *button, bar), 100);

    // The font is opened only now so that the checks above run even on a machine that lacks it.
    std::unique_ptr<TitleFont> font = openTitleFont();
    if (!font)
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    // Layout and look are the same as for the bare bar, so pixels that now differ inside the room
    // come from the text.
    const PixelImage titled =
        drawTop(layout, {}, font->render(programTitle, 14, layout.title.width));
    EXPECT_GT(pixelsDifferentFrom(titled, room, bar), 200);
}

TEST(TitleBarDrawing, TheBandsAroundTheWindowFadeOutwardAndTouchNothingInside)
{
    const FrameLayout layout = layoutFrame({.client = {200, 100}, .scale = 2.0});
    for (Band band : {Band::left, Band::right, Band::bottom}) {
        const Rect size = layout.bandPixels[static_cast<int>(band)];
        // The fill value 1 has a non-zero colour and no alpha, which no shadow pixel may have. A
        // sampled pixel that drawBand left unwritten therefore fails the colour check below.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size.width) * size.height, 1);
        drawBand({pixels, size.width, size.height}, layout, band, {}, {});
        // Along the middle of each band, from the window outward.
        std::vector<std::uint32_t> alphas;
        // The margin is 10 logical pixels, so at scale 2 each band is 20 device pixels deep and
        // the steps cross all of it.
        for (int step = 0; step < 20; ++step) {
            // The left band touches the window with its last column, 19, so it is walked
            // backwards. The right and bottom bands touch it at 0.
            const int x = band == Band::left    ? 19 - step
                          : band == Band::right ? step
                                                : size.width / 2;
            const int y = band == Band::bottom ? step : size.height / 2;
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * size.width + x];
            EXPECT_EQ(pixel & 0x00FFFFFFu, 0u) << "a shadow is black";
            alphas.push_back(pixel >> 24);
        }
        EXPECT_GT(alphas.front(), 40u);
        EXPECT_EQ(alphas.back(), 0u);
        // Read in reverse, from the outer edge to the window, the alphas may not fall. Equal
        // neighbours are allowed.
        EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend()));
    }
}

// A drawn top band, and where the title may go in it.
struct DrawnBar {
    PixelImage image;
    Rect title;
};

// The bars stacked one under another over a plain background, so that the shadow shows, and the
// title's room of each in the stacked image.
struct StackedBars {
    PixelImage image;
    std::vector<Rect> titles;
};

StackedBars stack(const std::vector<DrawnBar>& bars)
{
    constexpr std::uint32_t background = 0x3A6E8F;
    StackedBars all;
    for (const DrawnBar& bar : bars) {
        all.image.width = std::max(all.image.width, bar.image.width);
        all.image.height += bar.image.height;
    }
    all.image.pixels.assign(static_cast<std::size_t>(all.image.width) * all.image.height,
                            background);
    int top = 0;
    for (const DrawnBar& bar : bars) {
        const PixelImage& image = bar.image;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const std::uint32_t pixel =
                    image.pixels[static_cast<std::size_t>(y) * image.width + x];
                const std::uint32_t alpha = pixel >> 24;
                std::uint32_t out = 0;
                for (int shift = 0; shift < 24; shift += 8)  // premultiplied over the background
                    out |= (((pixel >> shift) & 0xFF) +
                            ((background >> shift) & 0xFF) * (255 - alpha) / 255)
                           << shift;
                all.image.pixels[static_cast<std::size_t>(top + y) * all.image.width + x] = out;
            }
        all.titles.push_back({bar.title.x, top + bar.title.y, bar.title.width, bar.title.height});
        top += image.height;
    }
    return all;
}

// How far two colours are apart: the largest difference of a channel.
int channelDistance(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

// The text in a title's room: the box of its inked pixels (those more than a quarter of the range
// from the room's commonest colour, the bar's) and its ink, the sum of every pixel's distance.
struct Text {
    Rect box;
    long ink = 0;
};

Text textIn(const PixelImage& image, const Rect& room)
{
    std::map<std::uint32_t, int> counts;
    for (int y = room.y; y < room.y + room.height; ++y)
        for (int x = room.x; x < room.x + room.width; ++x)
            ++counts[image.pixels[static_cast<std::size_t>(y) * image.width + x]];
    const std::uint32_t bar =
        std::ranges::max_element(counts, {}, [](const auto& entry) { return entry.second; })->first;
    Text text;
    int left = room.x + room.width, right = room.x, top = room.y + room.height, bottom = room.y;
    for (int y = room.y; y < room.y + room.height; ++y)
        for (int x = room.x; x < room.x + room.width; ++x) {
            const int distance =
                channelDistance(image.pixels[static_cast<std::size_t>(y) * image.width + x], bar);
            text.ink += distance;
            if (distance > 64) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
        }
    text.box = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
    return text;
}

// The tolerance for the title's text, which FreeType rasterises: each edge of its box within two
// pixels, and its ink within a tenth, of the golden image's.
constexpr int textEdgeTolerance = 2;
constexpr double textInkTolerance = 0.1;

// Why the actual image differs from the expected one, or nothing where it matches: exactly outside
// the titles' rooms, within the tolerance inside them.
std::optional<std::string> goldenDifference(const PixelImage& expected, const StackedBars& actual)
{
    if (expected.width != actual.image.width || expected.height != actual.image.height)
        return "the size differs";
    const auto inTitle = [&](int x, int y) {
        return std::ranges::any_of(actual.titles,
                                   [&](const Rect& room) { return room.contains(x, y); });
    };
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * expected.width + x;
            if (!inTitle(x, y) && expected.pixels[at] != actual.image.pixels[at])
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") outside the title differs";
        }
    for (const Rect& room : actual.titles) {
        const Text want = textIn(expected, room);
        const Text got = textIn(actual.image, room);
        const bool near = std::abs(got.box.x - want.box.x) <= textEdgeTolerance &&
                          std::abs(got.box.y - want.box.y) <= textEdgeTolerance &&
                          std::abs(got.box.x + got.box.width - want.box.x - want.box.width) <=
                              textEdgeTolerance &&
                          std::abs(got.box.y + got.box.height - want.box.y - want.box.height) <=
                              textEdgeTolerance;
        if (!near || std::abs(got.ink - want.ink) > textInkTolerance * want.ink)
            return "the title at row " + std::to_string(room.y) + " differs: box " +
                   testing::PrintToString(got.box) + " against " +
                   testing::PrintToString(want.box) + ", ink " + std::to_string(got.ink) +
                   " against " + std::to_string(want.ink);
    }
    return std::nullopt;
}

void expectGolden(const std::string& name, const StackedBars& actual)
{
    const std::filesystem::path expectedPath = std::filesystem::path(GOLDEN_DIR) / (name + ".png");
    const std::optional<PixelImage> expected = readPng(expectedPath);
    const std::optional<std::string> difference =
        expected ? goldenDifference(*expected, actual) : "it cannot be read";
    if (!difference)
        return;
    const std::filesystem::path saved = "golden-mismatch";
    std::filesystem::create_directories(saved);
    writePng(saved / (name + ".actual.png"), actual.image);
    if (expected)
        std::filesystem::copy_file(expectedPath, saved / (name + ".expected.png"),
                                   std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << "title bar '" << name << "' differs from " << expectedPath << ": "
                  << *difference << "; actual saved in " << std::filesystem::absolute(saved);
}

// Each look of the bar, one under another: active, inactive, each button hovered, the close
// button pressed, maximised (no shadow, square corners, the restore symbol), and too narrow for
// the title.
TEST(TitleBarDrawing, EachLookMatchesItsGoldenImageAtScales1And2)
{
    std::unique_ptr<TitleFont> font = openTitleFont();
    if (!font)
        GTEST_SKIP() << "fonts-dejavu-core is not installed";
    for (int scale : {1, 2}) {
        const auto draw = [&](const FrameRequest& request, const Look& look) {
            const FrameLayout layout = layoutFrame(request);
            return DrawnBar{
                drawTop(layout, look,
                        font->render(programTitle, static_cast<int>(titlePixelSize * scale),
                                     layout.title.width)),
                layout.title};
        };
        const FrameRequest floating{.client = {320, 200}, .scale = double(scale)};
        const FrameRequest maximised{
            .client = {320, 200}, .scale = double(scale), .floating = false};
        const FrameRequest narrow{.client = {200, 200}, .scale = double(scale)};
        expectGolden("title-bar-" + std::to_string(scale) + "x",
                     stack({draw(floating, {}), draw(floating, {.active = false}),
                            draw(floating, {.hovered = Part::minimise}),
                            draw(floating, {.hovered = Part::maximise}),
                            draw(floating, {.hovered = Part::close}),
                            draw(floating, {.hovered = Part::close, .pressed = Part::close}),
                            draw(maximised, {.maximised = true}), draw(narrow, {})}));
    }
}

}  // namespace
