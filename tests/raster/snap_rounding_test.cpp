// The setup stage's inline rounding against std::llround, which it replaces: halves, the doubles
// on either side of them, and values across the whole guard band, in 1/256 pixel.
#include "setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace raster::detail {
namespace {

constexpr double guardEdge = 65536.0 * subpixelsPerPixel;

TEST(SnapRounding, MatchesTheLibraryAtHalvesAndBesideThem)
{
    for (const double whole : {0.0, 1.0, 2.0, 255.0, 256.0, 4095.0, 1048575.0, guardEdge - 1.0}) {
        for (const double sign : {1.0, -1.0}) {
            const double half = sign * (whole + 0.5);
            for (const double v :
                 {half, std::nextafter(half, 0.0), std::nextafter(half, 2 * half), sign * whole,
                  std::nextafter(sign * whole, 0.0), sign * (whole + 0.49999999999999994)})
                EXPECT_EQ(roundHalfAway(v), std::llround(v)) << v;
        }
    }
    EXPECT_EQ(roundHalfAway(guardEdge), std::llround(guardEdge));
    EXPECT_EQ(roundHalfAway(-guardEdge), std::llround(-guardEdge));
}

TEST(SnapRounding, MatchesTheLibraryAcrossTheGuardBand)
{
    std::mt19937_64 random(38);
    std::uniform_real_distribution<double> anywhere(-guardEdge, guardEdge);
    std::uniform_real_distribution<double> nearZero(-4.0, 4.0);
    for (int i = 0; i < 200000; ++i) {
        const double v = i % 2 ? anywhere(random) : nearZero(random);
        ASSERT_EQ(roundHalfAway(v), std::llround(v)) << v;
    }
}

}  // namespace
}  // namespace raster::detail
