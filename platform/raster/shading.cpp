/*
 * Samples 1/w and the colours at six points, the snapped corners and their shifted copies, and
 * tests the extremes against fixed limits.
 */
#include "shading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace raster::detail {

bool colorsNeedClamp(const ScreenTriangle& t)
{
    constexpr double spread = 64, farthestAllowed = 2048;
    double lowest = std::numeric_limits<double>::infinity(), highest = 0, farthest = 0;
    for (const FixedPoint& corner : t.corners) {
        for (const double shift : {0.0, lanes - 1.0}) {
            const double x = static_cast<double>(corner.x) / subpixelsPerPixel + shift;
            const double y = static_cast<double>(corner.y) / subpixelsPerPixel;
            // Written out because AttributePlane::at takes whole pixels, while corners have
            // fractions: x = 384 is pixel 1.5.
            const double oneOverW = t.oneOverW.atOrigin + t.oneOverW.dx * x + t.oneOverW.dy * y;
            lowest = std::min(lowest, oneOverW);
            highest = std::max(highest, oneOverW);
            // A zero or negative oneOverW spoils this quotient, but lowest then forces the clamp
            // anyway.
            for (const AttributePlane& c : t.colorOverW)
                farthest =
                    std::max(farthest, std::abs((c.atOrigin + c.dx * x + c.dy * y) / oneOverW));
        }
    }
    return !(lowest > 0 && highest <= spread * lowest &&
             farthest <= farthestAllowed);  // NaN needs the clamp too
}

}  // namespace raster::detail
