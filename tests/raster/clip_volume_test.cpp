// The clip volume's edges, where clipping must keep a corner that lies on a plane as it is and cut
// one that lies a hair outside it, on each of the seven planes.
#include "transform_clip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace raster::detail {
namespace {

struct Edge {
    const char* name;
    ClipVertex on;  // a corner on the plane; the outside lies where `axis` grows past it
    double ClipVertex::*axis;
    double outward;  // the direction of the outside along `axis`
};

TEST(ClipVolume, KeepsCornersOnEachPlaneAndCutsThoseJustOutside)
{
    const ClipVolume volume = clipVolumeFor(800, 600);
    const double w = 2.0;
    const Edge edges[] = {
        {"near", {0.1, 0.1, 0.0, w, 0, 0, 0}, &ClipVertex::z, -1},
        {"far", {0.1, 0.1, w, w, 0, 0, 0}, &ClipVertex::z, 1},
        {"behind the eye", {0.0, 0.0, 0.0, 1e-6, 0, 0, 0}, &ClipVertex::w, -1},
        {"right", {volume.guardX * w, 0.1, 0.5, w, 0, 0, 0}, &ClipVertex::x, 1},
        {"left", {-volume.guardX * w, 0.1, 0.5, w, 0, 0, 0}, &ClipVertex::x, -1},
        {"top", {0.1, volume.guardY * w, 0.5, w, 0, 0, 0}, &ClipVertex::y, 1},
        {"bottom", {0.1, -volume.guardY * w, 0.5, w, 0, 0, 0}, &ClipVertex::y, -1},
    };
    const ClipVertex b{0.5, 0.0, 0.5, 1.0, 0, 0, 0}, c{0.0, 0.5, 0.5, 1.0, 0, 0, 0};
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.name);
        const ClipPolygon kept = clipTriangle({edge.on, b, c}, volume);
        ASSERT_EQ(kept.size, 3u);
        EXPECT_EQ(kept.corners[0].*edge.axis, edge.on.*edge.axis);

        ClipVertex outside = edge.on;
        outside.*edge.axis = std::nextafter(outside.*edge.axis, edge.outward * INFINITY);
        const ClipPolygon cut = clipTriangle({outside, b, c}, volume);
        const bool unchanged = cut.size == 3 && cut.corners[0].*edge.axis == outside.*edge.axis;
        EXPECT_FALSE(unchanged) << "a corner outside the plane came through uncut";
    }
}

}  // namespace
}  // namespace raster::detail
