// The rectangles a frame's damage is sent in, one request each: joined where that saves bytes,
// apart where the pixels between cost more than a header, and always covering the damage.
#include "image_requests.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using present::ImageRequestCost;
using present::Rect;

constexpr ImageRequestCost putImage{.header = 24, .bitsPerPixel = 32, .scanlinePad = 32};

long bytes(const std::vector<Rect>& rects, const ImageRequestCost& cost)
{
    long total = 0;
    for (const Rect& rect : rects)
        total += cost.bytes(rect);
    return total;
}

bool contains(const Rect& outer, const Rect& inner)
{
    return outer.x <= inner.x && outer.y <= inner.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Every rectangle of the damage lies inside one request: the requests cover every pixel of it.
void expectCovered(const std::vector<Rect>& damage, const std::vector<Rect>& requests)
{
    for (const Rect& rect : damage) {
        bool inside = false;
        for (const Rect& request : requests)
            inside = inside || contains(request, rect);
        EXPECT_TRUE(inside) << rect.x << "," << rect.y << " " << rect.w << "x" << rect.h;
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
            EXPECT_EQ(requests[i].w, c.requests[i].w);
            EXPECT_EQ(requests[i].h, c.requests[i].h);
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

}  // namespace
