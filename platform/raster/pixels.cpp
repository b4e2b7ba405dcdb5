// The span loops are instantiated per shader, compare function, depth-write switch and whether the
// triangle needs the depth clamp or the cut at the target's sides; depth runs in 64-bit fixed
// point.
#include "pixels.h"

#include "shading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>

namespace raster::detail {

namespace {

// z/w along a span in 1/65536 of a 16-bit depth step. Clamped to 0-1 first, so that depth 1.0 is
// 65535 however the interpolation rounds; unclamped where the caller has shown that the ramp stays
// within 0-65535 over the whole triangle.
template <bool Clamped>
struct DepthRamp {
    std::int64_t start, step;

    std::uint16_t at(int i) const
    {
        const std::int64_t v = (start + step * i) >> 16;
        if (!Clamped || static_cast<std::uint64_t>(v) <= 65535)
            return static_cast<std::uint16_t>(v);
        return v < 0 ? 0 : 65535;
    }
};

// Columns first <= x <= last of rows top <= y <= bottom.
struct PixelBox {
    int first, last, top, bottom;
};

// The depth plane in fixed point, so that a span's ramp costs two multiplies. It is rounded at a
// pixel of the triangle (x, y), then carried exactly to column 0 and row 0: with its steps bounded
// at 2^44, every value over the target stays within 2^62.
class DepthPlane {
public:
    DepthPlane(const AttributePlane& plane, int x, int y)
        : dx_(toFixed(plane.dx)), dy_(toFixed(plane.dy)),
          atOrigin_(toFixed(plane.at(x, y)) + halfStep - dx_ * x - dy_ * y)
    {
    }

    // Whether some pixel of the box has a depth outside 0-65535 before the clamp. The plane is
    // affine, so its extremes over the box lie at the box's corners.
    bool needsClamp(const PixelBox& box) const
    {
        for (const int x : {box.first, box.last})
            for (const int y : {box.top, box.bottom})
                if (static_cast<std::uint64_t>(at(x, y) >> 16) > 65535)
                    return true;
        return false;
    }

    // The depth of every pixel when the plane is level; none when it slopes.
    std::optional<std::uint16_t> level() const
    {
        if (dx_ != 0 || dy_ != 0)
            return std::nullopt;
        return DepthRamp<true>{atOrigin_, 0}.at(0);
    }

    template <bool Clamped>
    DepthRamp<Clamped> along(const Span& s) const
    {
        return {at(s.xBegin, s.y), dx_};
    }

private:
    std::int64_t at(int x, int y) const { return atOrigin_ + dx_ * x + dy_ * y; }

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

    std::int64_t dx_, dy_, atOrigin_;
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

// Calls shade(first, n, colors) for each piece of the span that the shader colours at once,
// colors[i] being the colour of pixel first + i of the span.
template <class Shader, class Shade>
void forEachChunk(const Span& s, const Shader& shader, Shade&& shade)
{
    const int count = s.xEnd - s.xBegin;
    if constexpr (Shader::chunkLength >= maxTargetSize) {
        shade(0, count, shader.chunk(s.xBegin, s.y, count));
    } else {
        for (int first = 0; first < count; first += Shader::chunkLength) {
            const int n = std::min(Shader::chunkLength, count - first);
            shade(first, n, shader.chunk(s.xBegin + first, s.y, n));
        }
    }
}

template <class Shader>
void shadeSpan(std::span<std::uint32_t> colors, const Span& s, const Shader& shader)
{
    forEachChunk(s, shader, [&](int first, int n, const auto& shaded) {
        for (int i = 0; i < n; ++i)
            colors[first + i] = shaded[i];
    });
}

// One colour along a span, lanes pixels a store, the last store overlapping the one before: spans
// are a few pixels long, where a plain loop spends more on counting than on storing.
void shadeSpan(std::span<std::uint32_t> colors, const Span&, const FlatShader& shader)
{
    const std::size_t n = colors.size();
    std::uint32_t* const pixels = colors.data();
    if (n < lanes) {
        for (std::size_t i = 0; i < n; ++i)
            pixels[i] = shader.color;
        return;
    }
    const Uints color = Uints{} + shader.color;
    for (std::size_t i = 0; i + lanes < n; i += lanes)
        std::memcpy(pixels + i, &color, sizeof color);
    std::memcpy(pixels + n - lanes, &color, sizeof color);
}

template <Compare C, bool Write, class Shader, class Ramp>
void testAndShadeSpan(std::span<std::uint32_t> colors, std::span<std::uint16_t> depths,
                      const Span& s, Ramp depth, const Shader& shader)
{
    // The pixel loop is unrolled: a pixel's test and stores cost little more than its counting.
    forEachChunk(s, shader, [&](int first, int n, const auto& shaded) {
#pragma GCC unroll 4
        for (int i = 0; i < n; ++i) {
            const int at = first + i;
            const std::uint16_t incoming = depth.at(at);
            if (!passes<C>(incoming, depths[at]))
                continue;
            colors[at] = shaded[i];
            if constexpr (Write)
                depths[at] = incoming;
        }
    });
}

// The pixels a coverage can reach: the triangle's bounding box within the target. A covered centre
// lies between the leftmost and the rightmost corner, so between the columns they lie in.
PixelBox boxOf(const Coverage& coverage, const ScreenTriangle& triangle, int width)
{
    const auto [low, high] =
        std::minmax({triangle.corners[0].x, triangle.corners[1].x, triangle.corners[2].x});
    const auto column = [width](std::int64_t x) {
        return static_cast<int>(std::clamp<std::int64_t>(x >> subpixelBits, 0, width - 1));
    };
    return {column(low), column(high), static_cast<int>(coverage.runs[0].firstRow),
            static_cast<int>(coverage.runs[coverage.size - 1].endRow - 1)};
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
        fillWith(coverage, FlatShader{opaqueAlpha | (flatColor & 0x00FFFFFFu)}, triangle);
    else if (colorsNeedClamp(triangle))
        fillWith(coverage, GouraudShader<true>(triangle), triangle);
    else
        fillWith(coverage, GouraudShader<false>(triangle), triangle);
}

template <class Shader>
void PixelStage::fillWith(const Coverage& coverage, const Shader& shader,
                          const ScreenTriangle& triangle) const
{
    if (coverage.size == 0)
        return;
    const int width = color_.width();
    // Rows of a run are taken from a surface once, before its spans are written.
    const auto rowsOf = [](auto& surface, const RowRun& run) {
        return surface.rows(static_cast<int>(run.firstRow), static_cast<int>(run.endRow));
    };
    // Colours a run's spans with no depth test, cutting them to the target when `cut` holds.
    const auto shadeRun = [&](const RowRun& run, auto cut) {
        const RowWriter<std::uint32_t> colors = rowsOf(color_, run);
        forEachSpan<cut.value>(run, width, [&](const Span& s) {
            shadeSpan(colors.span(s.y, s.xBegin, s.xEnd), s, shader);
        });
    };
    if (!depth_) {
        for (const RowRun& run : coverage)
            shadeRun(run, std::true_type{});
        return;
    }
    const RowRun& top = coverage.runs[0];
    const auto anchorX = static_cast<int>(std::clamp<std::int64_t>(top.left.value(), 0, width - 1));
    const DepthPlane plane(triangle.depth, anchorX, static_cast<int>(top.firstRow));
    // Most triangles need neither the depth clamp nor the cut at the target's sides: they take a
    // path without both.
    const bool guarded =
        plane.needsClamp(boxOf(coverage, triangle, width)) || !coverage.within(width);
    // A level triangle meets one stored depth all over rows that still stand for the depth clear:
    // it passes or fails there as a whole, and when it would write nothing new, those rows' depth
    // is neither read nor written.
    const std::optional<std::uint16_t> level = plane.level();
    const std::uint16_t cleared = depth_->clearValue();
    const bool levelKeepsClear = level && (!depthWrite_ || *level == cleared);
    withCompare(compare_, [&](auto compare) {
        const bool levelPasses = level && passes<compare.value>(*level, cleared);
        withSwitch(depthWrite_, [&](auto write) {
            withSwitch(guarded, [&](auto guard) {
                for (const RowRun& run : coverage) {
                    if (levelKeepsClear && depth_->holdsClear(static_cast<int>(run.firstRow),
                                                              static_cast<int>(run.endRow))) {
                        if (levelPasses)
                            shadeRun(run, guard);
                        continue;
                    }
                    const RowWriter<std::uint32_t> colors = rowsOf(color_, run);
                    const RowWriter<std::uint16_t> depths = rowsOf(*depth_, run);
                    forEachSpan<guard.value>(run, width, [&](const Span& s) {
                        testAndShadeSpan<compare.value, write.value>(
                            colors.span(s.y, s.xBegin, s.xEnd), depths.span(s.y, s.xBegin, s.xEnd),
                            s, plane.along<guard.value>(s), shader);
                    });
                }
            });
        });
    });
}

}  // namespace raster::detail
