// Pixel stage of the CPU pipeline. The span loops are instantiated per shading mode, compare
// function and depth-write switch. Depth runs in 64-bit fixed point; Gouraud colours are computed
// a chunk of a span at a time in a loop the compiler turns into vector code.
// Not done: textures, alpha test and blending, fog, stencil, colour write masks, dithering.
#include "pixels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <type_traits>

namespace raster::detail {

namespace {

constexpr std::uint32_t opaqueAlpha = 0xFF000000u;

// Longest piece of a span shaded at once, and the multiple of pixels the colour loop computes.
constexpr int chunkSize = 64;
constexpr int lanes = 4;

// A colour channel, rounded to nearest. Clamped to 0-255 on the bits of c + 0.5 read as an integer:
// non-negative floats order like their bits, negative ones (and -NaN) read as negative integers,
// +NaN and +inf as integers above 255.5; integer min and max make short vector code, where float
// comparisons that must keep NaN apart do not. Unclamped only where the caller has shown that c
// lies within half a level of 0-255 or is thrown away.
template <bool Clamped>
std::uint32_t channel(float c)
{
    float rounded = c + 0.5f;  // truncated below: to nearest
    if constexpr (Clamped) {
        constexpr std::int32_t justBelow255Half = std::bit_cast<std::int32_t>(255.5f) - 1;
        rounded = std::bit_cast<float>(
            std::clamp(std::bit_cast<std::int32_t>(rounded), 0, justBelow255Half));
    }
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
}

// Whether Gouraud colours need their clamp. Pixels come from inside the triangle, and the colour
// loop also computes up to lanes - 1 pixels past a span's end; all lie in the hull of the triangle
// and its copy moved lanes - 1 pixels right. Over a hull, 1/w (affine) and c = (c/w) / (1/w) take
// their extremes at corners. If there 1/w stays positive within a factor of 64 and no channel
// strays past 2048, float rounding keeps colours inside the triangle within a tenth of a level of
// 0-255 (the corners' own colours) and every other colour far inside int range.
bool colorsNeedClamp(const ScreenTriangle& t)
{
    constexpr double spread = 64, farthestAllowed = 2048;
    double lowest = std::numeric_limits<double>::infinity(), highest = 0, farthest = 0;
    for (const FixedPoint& corner : t.corners) {
        for (const double shift : {0.0, lanes - 1.0}) {
            const double x = static_cast<double>(corner.x) / subpixelsPerPixel + shift;
            const double y = static_cast<double>(corner.y) / subpixelsPerPixel;
            const double oneOverW = t.oneOverW.atOrigin + t.oneOverW.dx * x + t.oneOverW.dy * y;
            lowest = std::min(lowest, oneOverW);
            highest = std::max(highest, oneOverW);
            for (const AttributePlane& c : t.colorOverW)
                farthest =
                    std::max(farthest, std::abs((c.atOrigin + c.dx * x + c.dy * y) / oneOverW));
        }
    }
    return !(lowest > 0 && highest <= spread * lowest &&
             farthest <= farthestAllowed);  // NaN needs the clamp too
}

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

struct FlatShader {
    std::uint32_t color;

    struct Colors {
        std::uint32_t color;
        std::uint32_t operator[](int) const { return color; }
    };

    Colors chunk(int, int, int) const { return {color}; }
};

template <bool Clamped>
class GouraudShader {
public:
    explicit GouraudShader(const ScreenTriangle& t)
    {
        const std::array<const AttributePlane*, 4> planes{&t.oneOverW, &t.colorOverW[0],
                                                          &t.colorOverW[1], &t.colorOverW[2]};
        for (std::size_t k = 0; k < 4; ++k) {
            atOrigin_[k] = planes[k]->atOrigin;
            dx_[k] = planes[k]->dx;
            dy_[k] = planes[k]->dy;
            step_[k] = static_cast<float>(planes[k]->dx);
        }
    }

    // Colours of pixels x <= px < x + count of row y, computed lanes at a time past count, so that
    // the loop has no scalar remainder.
    std::array<std::uint32_t, chunkSize> chunk(int x, int y, int count) const
    {
        std::array<float, 4> start;
        for (std::size_t k = 0; k < 4; ++k)
            start[k] = static_cast<float>(atOrigin_[k] + dx_[k] * x + dy_[k] * y);
        std::array<std::uint32_t, chunkSize> colors;
        const int computed = (count + lanes - 1) / lanes * lanes;
        for (int i = 0; i < computed; ++i) {
            const auto at = [&](std::size_t k) {
                return start[k] + step_[k] * static_cast<float>(i);
            };
            const float w = 1.0f / at(0);  // c/w and 1/w are affine on screen; c itself is not
            colors[i] = opaqueAlpha | channel<Clamped>(at(1) * w) << 16 |
                        channel<Clamped>(at(2) * w) << 8 | channel<Clamped>(at(3) * w);
        }
        return colors;
    }

private:
    std::array<double, 4> atOrigin_, dx_, dy_;  // planes of 1/w, then of red, green, blue over w
    std::array<float, 4> step_;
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
    const auto colorRow = [this](const Span& s) {
        return color_.row(s.y).subspan(s.xBegin, s.xEnd - s.xBegin);
    };
    if (!depth_) {
        forEachSpan(coverage, width, [&](const Span& s) { shadeSpan(colorRow(s), s, shader); });
        return;
    }
    const auto depthRow = [this](const Span& s) {
        return depth_->row(s.y).subspan(s.xBegin, s.xEnd - s.xBegin);
    };
    const RowRun& top = coverage.runs[0];
    const auto anchorX = static_cast<int>(std::clamp<std::int64_t>(top.left.value(), 0, width - 1));
    const DepthPlane plane(depthPlane, anchorX, static_cast<int>(top.firstRow));
    withCompare(compare_, [&](auto compare) {
        forEachSpan(coverage, width, [&](const Span& s) {
            if (depthWrite_)
                testAndShadeSpan<compare.value, true>(colorRow(s), depthRow(s), s, plane.along(s),
                                                      shader);
            else
                testAndShadeSpan<compare.value, false>(colorRow(s), depthRow(s), s, plane.along(s),
                                                       shader);
        });
    });
}

}  // namespace raster::detail
