// The presenter's stretch against the plain one, for both filters: every pixel of a whole window,
// pixels outside a row's range taken as its fill, and the rectangle a change maps to covering
// every pixel the change reaches.
#include "reference_stretch.h"
#include "stretch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using present::ImageRow;
using present::Rect;
using present::StretchFilter;
using present::StretchPlan;

// An image of random colours whose rows each have a random range, with `garbage` outside it.
struct TestImage {
    int width;
    int height;
    std::vector<std::uint32_t> pixels;
    std::vector<ImageRow> rows;

    present::Image image() const { return {pixels, width, height, width, rows}; }

    // The image as a reader must see it: each row's fill outside its range.
    PixelImage seen() const
    {
        PixelImage out{width, height, pixels};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (x < rows[y].begin || x >= rows[y].end)
                    out.pixels[std::size_t(y) * width + x] = rows[y].fill;
        return out;
    }
};

constexpr std::uint32_t garbage = 0xDEADBE;

TestImage randomImage(int width, int height, std::mt19937& random)
{
    TestImage image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height), {}};
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
    for (std::uint32_t& pixel : image.pixels)
        pixel = colour(random) % 4 == 0 ? garbage : colour(random);
    for (int y = 0; y < height; ++y) {
        std::uniform_int_distribution<int> column(0, width);
        int begin = column(random), end = column(random);
        if (begin > end)
            std::swap(begin, end);
        // Some rows all fill, some all pixels, most between.
        const int kind = y % 5;
        image.rows.push_back({colour(random) % 3 == 0 ? 0u : colour(random), kind == 0 ? 0 : begin,
                              kind == 0   ? 0
                              : kind == 1 ? width
                                          : end});
    }
    return image;
}

// What the plan draws over a whole destination of the given size.
PixelImage drawn(StretchPlan& plan, const TestImage& image, int width, int height)
{
    PixelImage out{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    plan.draw(image.image(), {out.pixels.data(), width, height, width}, {0, 0, width, height});
    return out;
}

struct Sizes {
    int sourceWidth, sourceHeight, width, height;
};

// The back buffer over the client areas of scales 1.25, 1.5 and 2 under openbox, a window
// shrunk, and small odd sizes either way.
constexpr Sizes sizeTable[] = {
    {800, 600, 980, 701}, {800, 600, 1176, 842}, {800, 600, 1568, 1122}, {800, 600, 500, 400},
    {7, 5, 23, 11},       {13, 9, 5, 4},         {1, 1, 5, 3},           {3, 2, 3, 2},
};

TEST(Stretch, MatchesThePlainStretchEverywhere)
{
    std::mt19937 random(7);
    for (const Sizes& s : sizeTable) {
        SCOPED_TRACE(testing::Message() << s.sourceWidth << "x" << s.sourceHeight << " onto "
                                        << s.width << "x" << s.height);
        const TestImage image = randomImage(s.sourceWidth, s.sourceHeight, random);
        StretchPlan plan;
        plan.plan(s.sourceWidth, s.sourceHeight, s.width, s.height, StretchFilter::nearest);
        EXPECT_EQ(drawn(plan, image, s.width, s.height),
                  referenceStretch(image.seen(), s.width, s.height, false));
        plan.plan(s.sourceWidth, s.sourceHeight, s.width, s.height, StretchFilter::bilinear);
        EXPECT_LE(largestChannelDifference(drawn(plan, image, s.width, s.height),
                                           referenceStretch(image.seen(), s.width, s.height, true)),
                  1);
    }
}

TEST(Stretch, RedrawingWhereAChangeMapsToGivesTheWholeNewPicture)
{
    std::mt19937 random(11);
    for (const StretchFilter filter : {StretchFilter::nearest, StretchFilter::bilinear})
        for (const Sizes& s : sizeTable) {
            SCOPED_TRACE(testing::Message()
                         << (filter == StretchFilter::bilinear ? "bilinear " : "nearest ")
                         << s.sourceWidth << "x" << s.sourceHeight << " onto " << s.width << "x"
                         << s.height);
            StretchPlan plan;
            plan.plan(s.sourceWidth, s.sourceHeight, s.width, s.height, filter);
            TestImage image = randomImage(s.sourceWidth, s.sourceHeight, random);
            PixelImage shown = drawn(plan, image, s.width, s.height);
            for (int step = 0; step < 20; ++step) {
                // A random rectangle of the image changes, pixels and fills alike.
                std::uniform_int_distribution<int> x(0, s.sourceWidth - 1),
                    y(0, s.sourceHeight - 1);
                const int left = x(random), top = y(random);
                const Rect changed{
                    left, top, std::uniform_int_distribution<int>(1, s.sourceWidth - left)(random),
                    std::uniform_int_distribution<int>(1, s.sourceHeight - top)(random)};
                const TestImage next = randomImage(s.sourceWidth, s.sourceHeight, random);
                const PixelImage before = image.seen();
                for (int row = changed.y; row < changed.y + changed.height; ++row) {
                    image.rows[row] = {next.rows[row].fill, 0, s.sourceWidth};
                    for (int column = 0; column < s.sourceWidth; ++column) {
                        const std::size_t i = std::size_t(row) * s.sourceWidth + column;
                        const bool inside =
                            column >= changed.x && column < changed.x + changed.width;
                        image.pixels[i] = inside ? next.pixels[i] : before.pixels[i];
                    }
                }
                const Rect mapped = plan.map(changed);
                plan.draw(image.image(), {shown.pixels.data(), s.width, s.height, s.width}, mapped);
                ASSERT_EQ(shown, drawn(plan, image, s.width, s.height)) << "step " << step;
            }
        }
}

// Nearest neighbour only where each source pixel becomes a whole block, whatever asked for the
// size; bilinear at every other ratio.
TEST(Stretch, TheFilterIsNearestAtWholeRatiosOnlyAndBilinearElsewhere)
{
    struct Case {
        const char* name;
        Sizes sizes;
        StretchFilter filter;
    };
    constexpr Case cases[] = {
        {"the back buffer as it is", {800, 600, 800, 600}, StretchFilter::nearest},
        {"twice each way (scale 2)", {800, 600, 1600, 1200}, StretchFilter::nearest},
        {"three times across, once down", {800, 600, 2400, 600}, StretchFilter::nearest},
        {"X11 maximised", {800, 600, 1280, 1005}, StretchFilter::bilinear},
        {"the default client area under openbox", {800, 600, 784, 561}, StretchFilter::bilinear},
        {"scale 2 of that client area", {800, 600, 1568, 1122}, StretchFilter::bilinear},
        {"scale 1.5", {800, 600, 1200, 900}, StretchFilter::bilinear},
        {"half each way", {800, 600, 400, 300}, StretchFilter::bilinear},
        {"whole across only", {800, 600, 1600, 1000}, StretchFilter::bilinear},
    };
    for (const Case& c : cases) {
        const Sizes& s = c.sizes;
        EXPECT_EQ(present::filterFor(s.sourceWidth, s.sourceHeight, s.width, s.height), c.filter)
            << c.name;
    }
}

}  // namespace
