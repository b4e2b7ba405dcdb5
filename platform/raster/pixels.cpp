// The span loops are compiled for each shader and each depth path: compare function, depth write,
// the cut at the target's sides and the depth clamp, each switched on its own; a triangle picks
// its path from a table once. Depth runs in 64-bit fixed point.
#include "pixels.h"

#include "shading.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <utility>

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

    template <bool ClampDepth>
    DepthRamp<ClampDepth> along(const Span& s) const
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

// Copies each chunk's colours into the span through the C library, which copies a few dozen bytes
// in fewer instructions than the loop the compiler makes of a copy of unknown length.
template <class Shader>
void shadeSpan(std::span<std::uint32_t> colors, const Span& s, const Shader& shader)
{
    forEachChunk(s, shader, [&](int first, int n, const auto& shaded) {
        std::memcpy(colors.data() + first, shaded.data(),
                    static_cast<std::size_t>(n) * sizeof(std::uint32_t));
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

template <Compare C, bool WriteDepth, class Shader, class Ramp>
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
            if constexpr (WriteDepth)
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

// The rows of a run, taken from a surface once, before its spans are written.
template <class T>
RowWriter<T> rowsOf(LazySurface<T>& surface, const RowRun& run)
{
    return surface.rows(static_cast<int>(run.firstRow), static_cast<int>(run.endRow));
}

// Colours a run's spans with no depth test, cut at the target's sides when CutToTarget.
template <bool CutToTarget, class Shader>
void colorRun(ColorSurface& color, const RowRun& run, const Shader& shader)
{
    const RowWriter<std::uint32_t> colors = rowsOf(color, run);
    forEachSpan<CutToTarget>(run, color.width(), [&](const Span& s) {
        shadeSpan(colors.span(s.y, s.xBegin, s.xEnd), s, shader);
    });
}

// How a triangle's pixels meet the depth buffer, the same for all of them. Each path is compiled
// on its own, so that no pixel loop tests a switch it does not need; most triangles take the path
// with neither the cut nor the clamp.
struct DepthPath {
    Compare compare;
    bool writeDepth;
    bool cutToTarget;  // some span reaches past the target's sides: cut each one to them
    bool clampDepth;   // some pixel's depth lies outside 0-65535 before the clamp
};

// Colours the pixels of a run's spans that pass the depth test, and writes their depth when the
// path does.
template <DepthPath Path, class Shader>
void depthTestedRun(ColorSurface& color, DepthSurface& depth, const RowRun& run,
                    const DepthPlane& plane, const Shader& shader)
{
    const RowWriter<std::uint32_t> colors = rowsOf(color, run);
    const RowWriter<std::uint16_t> depths = rowsOf(depth, run);
    forEachSpan<Path.cutToTarget>(run, color.width(), [&](const Span& s) {
        testAndShadeSpan<Path.compare, Path.writeDepth>(colors.span(s.y, s.xBegin, s.xEnd),
                                                        depths.span(s.y, s.xBegin, s.xEnd), s,
                                                        plane.along<Path.clampDepth>(s), shader);
    });
}

// Fills a triangle's runs through the depth test. A level triangle meets one stored depth all over
// rows that still stand for the depth clear: it passes or fails there as a whole, and when it would
// write nothing new, those rows' depth is neither read nor written.
template <DepthPath Path, class Shader>
void depthTestedFill(ColorSurface& color, DepthSurface& depth, const Coverage& coverage,
                     const DepthPlane& plane, const Shader& shader)
{
    const std::optional<std::uint16_t> level = plane.level();
    const std::uint16_t cleared = depth.clearValue();
    const bool levelKeepsClear = level && (!Path.writeDepth || *level == cleared);
    const bool levelPasses = level && passes<Path.compare>(*level, cleared);
    for (const RowRun& run : coverage) {
        if (levelKeepsClear &&
            depth.holdsClear(static_cast<int>(run.firstRow), static_cast<int>(run.endRow))) {
            if (levelPasses)
                colorRun<Path.cutToTarget>(color, run, shader);
            continue;
        }
        depthTestedRun<Path>(color, depth, run, plane, shader);
    }
}

// The depth paths in a table: the index of a path, and the path at an index, each the other's
// inverse.
constexpr std::size_t depthPathCount = 8 * 2 * 2 * 2;

constexpr std::size_t indexOf(const DepthPath& path)
{
    return static_cast<std::size_t>(path.compare) << 3 | std::size_t{path.writeDepth} << 2 |
           std::size_t{path.cutToTarget} << 1 | std::size_t{path.clampDepth};
}

constexpr DepthPath depthPathAt(std::size_t index)
{
    return {static_cast<Compare>(index >> 3), (index & 4) != 0, (index & 2) != 0, (index & 1) != 0};
}

static_assert([] {
    for (std::size_t i = 0; i < depthPathCount; ++i)
        if (indexOf(depthPathAt(i)) != i)
            return false;
    return true;
}());

template <class Shader>
using DepthTestedFill = void (*)(ColorSurface&, DepthSurface&, const Coverage&, const DepthPlane&,
                                 const Shader&);

template <class Shader, std::size_t... Index>
constexpr std::array<DepthTestedFill<Shader>, sizeof...(Index)>
depthTestedFills(std::index_sequence<Index...>)
{
    return {&depthTestedFill<depthPathAt(Index), Shader>...};
}

// Every depth path's fill for a shader, at the path's index.
template <class Shader>
constexpr auto
    depthTestedFillOf = depthTestedFills<Shader>(std::make_index_sequence<depthPathCount>());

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

// Picks the triangle's depth path and runs its fill, or colours every span when there is no depth
// test.
template <class Shader>
void PixelStage::fillWith(const Coverage& coverage, const Shader& shader,
                          const ScreenTriangle& triangle) const
{
    if (coverage.size == 0)
        return;
    if (!depth_) {
        for (const RowRun& run : coverage)
            colorRun<true>(color_, run, shader);
        return;
    }
    const int width = color_.width();
    const RowRun& top = coverage.runs[0];
    const auto anchorX = static_cast<int>(std::clamp<std::int64_t>(top.left.value(), 0, width - 1));
    const DepthPlane plane(triangle.depth, anchorX, static_cast<int>(top.firstRow));
    const DepthPath path{compare_, depthWrite_, !coverage.within(width),
                         plane.needsClamp(boxOf(coverage, triangle, width))};
    depthTestedFillOf<Shader>[indexOf(path)](color_, *depth_, coverage, plane, shader);
}

}  // namespace raster::detail
