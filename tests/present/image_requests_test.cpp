// The requests a frame's damage is sent in: images joined where that saves bytes, apart where
// the pixels between cost more than a header, rectangles of few colours filled instead, and every
// pixel of the damage shown as the frame holds it.
#include <present/image_requests.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using present::ImageRequestCost;
using present::Rect;

constexpr ImageRequestCost putImage{.header = 24, .bitsPerPixel = 32, .scanlinePad = 32};
// PolyFillRectangle: eight bytes a rectangle; ChangeGC and the request's header for each colour.
constexpr present::FillCost fillRectangles{.perRectangle = 8, .perColour = 28};

long bytes(const std::vector<Rect>& rects, const ImageRequestCost& cost)
{
    long total = 0;
    for (const Rect& rect : rects)
        total += cost.bytes(rect);
    return total;
}

bool contains(const Rect& outer, const Rect& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Every rectangle of the damage lies inside one request: the requests cover every pixel of it.
void expectCovered(const std::vector<Rect>& damage, const std::vector<Rect>& requests)
{
    for (const Rect& rect : damage) {
        bool inside = false;
        for (const Rect& request : requests)
            inside = inside || contains(request, rect);
        EXPECT_TRUE(inside) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
    }
}

struct Case {
    const char* name;
    std::vector<Rect> damage;
    ImageRequestCost cost;
    std::vector<Rect> requests;
};

TEST(ImageRequestsTest, JoinsWhereTheHeaderCostsMoreThanThePixelsBetween)
{
    const std::vector<Case> cases = {
        {"slivers a pixel wide, side by side",
         {{5, 3, 1, 1}, {6, 3, 1, 1}},
         putImage,
         {{5, 3, 2, 1}}},
        {"slivers a pixel wide, one above the other",
         {{5, 4, 1, 1}, {5, 3, 1, 1}},
         putImage,
         {{5, 3, 1, 2}}},
        {"slivers with five pixels between",
         {{0, 0, 1, 1}, {6, 0, 1, 1}},
         putImage,
         {{0, 0, 7, 1}}},
        {"slivers with six pixels between: no saving",
         {{0, 0, 1, 1}, {7, 0, 1, 1}},
         putImage,
         {{0, 0, 1, 1}, {7, 0, 1, 1}}},
        {"spans far apart on one row",
         {{0, 10, 40, 1}, {700, 10, 40, 1}},
         putImage,
         {{0, 10, 40, 1}, {700, 10, 40, 1}}},
        {"spans far apart in one column",
         {{0, 0, 4, 1}, {0, 300, 4, 1}},
         putImage,
         {{0, 0, 4, 1}, {0, 300, 4, 1}}},
        {"a filled block in rows",
         {{10, 0, 100, 1}, {10, 1, 100, 1}, {10, 2, 100, 1}},
         putImage,
         {{10, 0, 100, 3}}},
        {"a rectangle inside another",
         {{0, 0, 50, 50}, {10, 10, 5, 5}},
         putImage,
         {{0, 0, 50, 50}}},
        // At 16 bits with rows padded to 32, one pixel costs as much as two.
        {"padded rows make a neighbour free",
         {{0, 0, 1, 8}, {1, 0, 1, 8}},
         {.header = 24, .bitsPerPixel = 16, .scanlinePad = 32},
         {{0, 0, 2, 8}}},
        {"nothing", {}, putImage, {}},
    };
    std::vector<Rect> requests;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        present::planImageRequests(c.damage, c.cost, requests);
        ASSERT_EQ(requests.size(), c.requests.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].x, c.requests[i].x);
            EXPECT_EQ(requests[i].y, c.requests[i].y);
            EXPECT_EQ(requests[i].width, c.requests[i].width);
            EXPECT_EQ(requests[i].height, c.requests[i].height);
        }
    }
}

// A line across rows, two pixels a row moving a pixel each row, as the edge of a turning facet:
// a request a row pays a header for every eight bytes of pixels; joining a few rows pays less.
TEST(ImageRequestsTest, SendsASlantedLineInFewerBytes)
{
    std::vector<Rect> damage;
    for (int y = 0; y < 60; ++y)
        damage.push_back({100 + y, 200 + y, 2, 1});
    std::vector<Rect> requests;
    present::planImageRequests(damage, putImage, requests);
    expectCovered(damage, requests);
    EXPECT_LT(bytes(requests, putImage), bytes(damage, putImage) * 4 / 5);
}

// Damage of many small rectangles at random, as a frame of scattered changes: covered whole, and
// never dearer than sent as it came.
TEST(ImageRequestsTest, CoversScatteredDamageForNoMoreBytes)
{
    std::mt19937 random(35);
    std::uniform_int_distribution<int> x(0, 790), y(0, 590), size(1, 10);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<Rect> damage;
        for (int i = 0; i < 400; ++i)
            damage.push_back({x(random), y(random), size(random), size(random)});
        std::vector<Rect> requests;
        present::planImageRequests(damage, putImage, requests);
        expectCovered(damage, requests);
        EXPECT_LE(bytes(requests, putImage), bytes(damage, putImage));
    }
}

// A small frame to plan the requests of; its pixels start as the background.
struct Frame {
    static constexpr int width = 64;
    static constexpr int height = 48;
    static constexpr std::uint32_t background = 0x203040;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(width * height, background);

    present::FramePixels view() const { return {pixels.data(), width}; }
    void set(int x, int y, std::uint32_t colour) { pixels[y * width + x] = colour; }
    void fill(const Rect& rect, std::uint32_t colour)
    {
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                set(x, y, colour);
    }
};

long bytes(const present::RequestPlan& plan)
{
    std::vector<std::uint32_t> colours;
    for (const present::Fill& fill : plan.fills)
        if (colours.empty() || colours.back() != fill.colour)
            colours.push_back(fill.colour);
    return bytes(plan.images, putImage) +
           fillRectangles.perRectangle * static_cast<long>(plan.fills.size()) +
           fillRectangles.perColour * static_cast<long>(colours.size());
}

// Draws the plan's requests over a frame that lacks the damage, as the window system would: the
// fills in their colour, the images from the frame.
void expectShowsTheFrame(const Frame& frame, const std::vector<Rect>& damage,
                         const present::RequestPlan& plan)
{
    Frame shown;
    constexpr std::uint32_t stale = 0xDEAD;
    for (const Rect& rect : damage)
        shown.fill(rect, stale);
    for (const present::Fill& fill : plan.fills)
        shown.fill(fill.rect, fill.colour);
    for (const Rect& rect : plan.images)
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                shown.set(x, y, frame.view().at(x, y));
    for (const Rect& rect : damage)
        for (int y = rect.y; y < rect.y + rect.height; ++y)
            for (int x = rect.x; x < rect.x + rect.width; ++x)
                ASSERT_EQ(shown.view().at(x, y), frame.view().at(x, y)) << x << "," << y;
    for (std::size_t i = 1; i < plan.fills.size(); ++i)
        EXPECT_LE(plan.fills[i - 1].colour, plan.fills[i].colour) << "fills grouped by colour";
}

TEST(RequestPlanTest, FillsWhatHasFewColoursAndSendsTheRestAsImages)
{
    struct PlanCase {
        const char* name;
        std::vector<Rect> damage;
        std::size_t fills;
        std::size_t images;
    };
    Frame frame;
    frame.fill({0, 0, 20, 10}, 0xFF0000);  // a block of one colour
    for (int x = 0; x < 30; ++x)
        frame.set(30 + x, 20, 0x010101 * static_cast<std::uint32_t>(x + 1));  // a gradient
    frame.set(40, 40, 0xFF0000);  // a lone pixel of the block's colour
    frame.set(60, 30, 0x00FF00);  // and one of its own
    const std::vector<PlanCase> cases = {
        {"a block of one colour: one fill", {{0, 0, 20, 10}}, 1, 0},
        {"a gradient: every pixel its own colour", {{30, 20, 30, 1}}, 0, 1},
        {"a lone pixel shares the colour of a block", {{0, 0, 20, 10}, {40, 40, 1, 1}}, 2, 0},
        {"a lone pixel of a colour of its own", {{60, 30, 1, 1}}, 0, 1},
        {"a block with its two colours", {{10, 5, 20, 10}}, 3, 0},
    };
    present::RequestPlan plan;
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        present::planRequests(c.damage, frame.view(), putImage, fillRectangles, plan);
        EXPECT_EQ(plan.fills.size(), c.fills);
        EXPECT_EQ(plan.images.size(), c.images);
        expectShowsTheFrame(frame, c.damage, plan);
    }
}

// Frames of a few flat colours with scattered changes, and of many colours: every damaged pixel
// shown as the frame holds it, for no more bytes than the damage sent as images.
TEST(RequestPlanTest, ShowsEveryDamagedPixelForNoMoreBytesThanImages)
{
    std::mt19937 random(35);
    std::uniform_int_distribution<int> x(0, Frame::width - 8), y(0, Frame::height - 8), size(1, 8);
    for (const std::uint32_t colours : {3u, 40u, 1u << 24}) {
        std::uniform_int_distribution<std::uint32_t> colour(0, colours - 1);
        for (int trial = 0; trial < 10; ++trial) {
            Frame frame;
            std::vector<Rect> damage;
            for (int i = 0; i < 60; ++i) {
                const Rect rect{x(random), y(random), size(random), size(random)};
                damage.push_back(rect);
                for (int row = rect.y; row < rect.y + rect.height; ++row)
                    for (int column = rect.x; column < rect.x + rect.width; ++column)
                        frame.set(column, row, colour(random) * 0x10101);
            }
            present::RequestPlan plan;
            present::planRequests(damage, frame.view(), putImage, fillRectangles, plan);
            expectShowsTheFrame(frame, damage, plan);
            EXPECT_LE(bytes(plan), bytes(damage, putImage));
        }
    }
}

}  // namespace
