// Pixel stage of the CPU pipeline: along each covered span, the 16-bit depth test, flat or
// perspective-correct Gouraud shading, and the writes to the X8R8G8B8 and D16 surfaces.
// Not done: textures, alpha test and blending, fog, stencil, colour write masks, dithering.
#pragma once

#include "coverage.h"
#include "setup.h"
#include <raster.h>

#include <cstdint>

namespace raster::detail {

class PixelStage {
public:
    // depth is ignored when the state's depth test is off.
    PixelStage(const DrawState& state, ColorSurface& color, DepthSurface* depth);

    // Fills what one triangle covers; flatColor is its first vertex's 0x??RRGGBB colour.
    void fill(const Coverage& coverage, const ScreenTriangle& triangle,
              std::uint32_t flatColor) const;

private:
    template <class Shader>
    void fillWith(const Coverage& coverage, const Shader& shader,
                  const ScreenTriangle& triangle) const;

    Shade shade_;
    Compare compare_;
    bool depthWrite_;
    ColorSurface& color_;
    DepthSurface* depth_;  // null when the depth test is off
};

}  // namespace raster::detail
