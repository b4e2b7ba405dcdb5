// The span loops are instantiated per shader, compare function and depth-write switch; depth runs
// in 64-bit fixed point.
#include "pixels.h"

#include "shading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace raster::detail {

namespace {

// z/w along a span in 1/65536 of a 16-bit depth step.
struct DepthRamp {
    std::int64_t start, step;

    // Clamped to 0-1 first, so that depth 1.0 is 65535 however the interpolation rounds.
    std::uint16_t at(int i) const
    {
        const std::int64_t v = (start + step * i) >> 16;
        if (static_cast<std::uint64_t>(v) <= 65535)
            return static_cast<std::uint16_t>(v);  // the usual case
        return v < 0 ? 0 : 65535;
    }
};

// The depth plane in fixed point, anchored at a pixel of the triangle, so that a span's ramp costs
// two multiplies.
class DepthPlane {
public:
    DepthPlane(const AttributePlane& plane, int x, int y)
        : x_(x), y_(y), atAnchor_(toFixed(plane.at(x, y)) + halfStep), dx_(toFixed(plane.dx)),
          dy_(toFixed(plane.dy))
    {
    }

    DepthRamp along(const Span& s) const
    {
        return {atAnchor_ + dx_ * (s.xBegin - x_) + dy_ * (s.y - y_), dx_};
    }

private:
    static constexpr std::int64_t halfStep =
        1 << 15;  // rounds to nearest when the ramp drops 16 bits

    // Bounded at 4096 depth units (a slope no visible triangle can have), so that ramps across the
    // guard band stay within 64 bits.
    static std::int64_t toFixed(double depth)
    {
        constexpr double exactLimit = 0x1p44;
        return static_cast<std::int64_t>(
            std::clamp(depth * 65535.0 * 65536.0, -exactLimit, exactLimit));
    }

    int x_, y_;
    std::int64_t atAnchor_, dx_, dy_;
};

template <Compare C>
bool passes(std::uint16_t incoming, std::uint16_t stored)
{
    if constexpr (C == Compare::Never)
        return false;
    if constexpr (C == Compare::Less)
        return incoming < stored;
    if constexpr (C == Compare::Equal)
        return incoming == stored;
    if constexpr (C == Compare::LessEqual)
        return incoming <= stored;
    if constexpr (C == Compare::Greater)
        return incoming > stored;
    if constexpr (C == Compare::NotEqual)
        return incoming != stored;
    if constexpr (C == Compare::GreaterEqual)
        return incoming >= stored;
    return true;  // Always
}

template <class Fn>
void withCompare(Compare compare, Fn&& fn)
{
    using enum Compare;
    switch (compare) {
    case Never:
        return fn(std::integral_constant<Compare, Never>{});
    case Less:
        return fn(std::integral_constant<Compare, Less>{});
    case Equal:
        return fn(std::integral_constant<Compare, Equal>{});
    case LessEqual:
        return fn(std::integral_constant<Compare, LessEqual>{});
    case Greater:
        return fn(std::integral_constant<Compare, Greater>{});
    case NotEqual:
        return fn(std::integral_constant<Compare, NotEqual>{});
    case GreaterEqual:
        return fn(std::integral_constant<Compare, GreaterEqual>{});
    case Always:
        return fn(std::integral_constant<Compare, Always>{});
    }
}

template <class Fn>
void withSwitch(bool on, Fn&& fn)
{
    if (on)
        return fn(std::true_type{});
    return fn(std::false_type{});
}

template <class Shader>
void shadeSpan(std::span<std::uint32_t> colors, const Span& s, const Shader& shader)
{
    const int count = static_cast<int>(colors.size());
    for (int first = 0; first < count; first += chunkSize) {
        const int n = std::min(chunkSize, count - first);
        const auto shaded = shader.chunk(s.xBegin + first, s.y, n);
        for (int i = 0; i < n; ++i)
            colors[first + i] = shaded[i];
    }
}

template <Compare C, bool Write, class Shader>
void testAndShadeSpan(std::span<std::uint32_t> colors, std::span<std::uint16_t> depths,
                      const Span& s, DepthRamp depth, const Shader& shader)
{
    const int count = static_cast<int>(colors.size());
    for (int first = 0; first < count; first += chunkSize) {
        const int n = std::min(chunkSize, count - first);
        const auto shaded = shader.chunk(s.xBegin + first, s.y, n);
        for (int i = 0; i < n; ++i) {
            const int at = first + i;
            const std::uint16_t incoming = depth.at(at);
            if (!passes<C>(incoming, depths[at]))
                continue;
            colors[at] = shaded[i];
            if constexpr (Write)
                depths[at] = incoming;
        }
    }
}

}  // namespace

PixelStage::PixelStage(const DrawState& state, ColorSurface& color, DepthSurface* depth)
    : shade_(state.shade), compare_(state.depthCompare), depthWrite_(state.depthWrite),
      color_(color), depth_(state.depthTest ? depth : nullptr)
{
}

void PixelStage::fill(const Coverage& coverage, const ScreenTriangle& triangle,
                      std::uint32_t flatColor) const
{
    if (shade_ == Shade::Flat)
        fillWith(coverage, FlatShader{opaqueAlpha | (flatColor & 0x00FFFFFFu)}, triangle.depth);
    else if (colorsNeedClamp(triangle))
        fillWith(coverage, GouraudShader<true>(triangle), triangle.depth);
    else
        fillWith(coverage, GouraudShader<false>(triangle), triangle.depth);
}

template <class Shader>
void PixelStage::fillWith(const Coverage& coverage, const Shader& shader,
                          const AttributePlane& depthPlane) const
{
    if (coverage.size == 0)
        return;
    const int width = color_.width();
    // Rows of a run are taken from a surface once, before its spans are written.
    const auto rowsOf = [](auto& surface, const RowRun& run) {
        return surface.rows(static_cast<int>(run.firstRow), static_cast<int>(run.endRow));
    };
    if (!depth_) {
        for (const RowRun& run : coverage) {
            const RowWriter<std::uint32_t> colors = rowsOf(color_, run);
            forEachSpan(run, width, [&](const Span& s) {
                shadeSpan(colors.span(s.y, s.xBegin, s.xEnd), s, shader);
            });
        }
        return;
    }
    const RowRun& top = coverage.runs[0];
    const auto anchorX = static_cast<int>(std::clamp<std::int64_t>(top.left.value(), 0, width - 1));
    const DepthPlane plane(depthPlane, anchorX, static_cast<int>(top.firstRow));
    withCompare(compare_, [&](auto compare) {
        withSwitch(depthWrite_, [&](auto write) {
            for (const RowRun& run : coverage) {
                const RowWriter<std::uint32_t> colors = rowsOf(color_, run);
                const RowWriter<std::uint16_t> depths = rowsOf(*depth_, run);
                forEachSpan(run, width, [&](const Span& s) {
                    testAndShadeSpan<compare.value, write.value>(colors.span(s.y, s.xBegin, s.xEnd),
                                                                 depths.span(s.y, s.xBegin, s.xEnd),
                                                                 s, plane.along(s), shader);
                });
            }
        });
    });
}

}  // namespace raster::detail
