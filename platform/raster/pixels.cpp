// Pixel stage of the CPU pipeline. Each span loop is instantiated per shading mode, compare
// function and depth-write switch, and stores unconditionally (the old value where the test
// fails), so that the compiler can vectorise it.
// Not done: textures, alpha test and blending, fog, stencil, colour write masks, dithering.
#include "pixels.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace raster::detail {

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// An affine attribute along a span: at(i) is its value at the span's i-th pixel.
struct Ramp {
    float start, step;

    float at(int i) const { return start + step * static_cast<float>(i); }
};

Ramp rampAt(const AttributePlane& plane, int x, int y) {
    return {static_cast<float>(plane.at(x, y)), static_cast<float>(plane.dx)};
}

// Clamps to [0, high]; NaN becomes 0 since std::max(0, NaN) returns its first argument.
float clampTo(float v, float high) { return std::min(std::max(0.0f, v), high); }

std::uint32_t channel(float v) { return static_cast<std::uint32_t>(clampTo(v, 255.0f) + 0.5f); }  // to nearest

std::uint16_t quantisedDepth(float z) {
    return static_cast<std::uint16_t>(clampTo(z, 1.0f) * 65535.0f + 0.5f);  // clamped first: 1.0 is always 65535
}

struct FlatShader {
    std::uint32_t color;

    FlatShader along(int, int) const { return *this; }
    std::uint32_t operator()(int) const { return color; }
};

struct GouraudSpan {
    Ramp oneOverW;
    std::array<Ramp, 3> colorOverW;

    std::uint32_t operator()(int i) const {
        const float w = 1.0f / oneOverW.at(i);  // c/w and 1/w are affine on screen; c itself is not
        return kOpaque | channel(colorOverW[0].at(i) * w) << 16 | channel(colorOverW[1].at(i) * w) << 8 |
               channel(colorOverW[2].at(i) * w);
    }
};

struct GouraudShader {
    const ScreenTriangle& triangle;

    GouraudSpan along(int x, int y) const {
        const auto& c = triangle.colorOverW;
        return {rampAt(triangle.oneOverW, x, y), {rampAt(c[0], x, y), rampAt(c[1], x, y), rampAt(c[2], x, y)}};
    }
};

template <Compare C>
bool passes(std::uint16_t incoming, std::uint16_t stored) {
    if constexpr (C == Compare::Never) return false;
    if constexpr (C == Compare::Less) return incoming < stored;
    if constexpr (C == Compare::Equal) return incoming == stored;
    if constexpr (C == Compare::LessEqual) return incoming <= stored;
    if constexpr (C == Compare::Greater) return incoming > stored;
    if constexpr (C == Compare::NotEqual) return incoming != stored;
    if constexpr (C == Compare::GreaterEqual) return incoming >= stored;
    return true;  // Always
}

template <class Fn>
void withCompare(Compare compare, Fn&& fn) {
    using enum Compare;
    switch (compare) {
        case Never: return fn(std::integral_constant<Compare, Never>{});
        case Less: return fn(std::integral_constant<Compare, Less>{});
        case Equal: return fn(std::integral_constant<Compare, Equal>{});
        case LessEqual: return fn(std::integral_constant<Compare, LessEqual>{});
        case Greater: return fn(std::integral_constant<Compare, Greater>{});
        case NotEqual: return fn(std::integral_constant<Compare, NotEqual>{});
        case GreaterEqual: return fn(std::integral_constant<Compare, GreaterEqual>{});
        case Always: return fn(std::integral_constant<Compare, Always>{});
    }
}

template <class SpanShader>
void shadeSpan(std::span<std::uint32_t> colors, const SpanShader& shade) {
    const int count = static_cast<int>(colors.size());
    for (int i = 0; i < count; ++i) colors[i] = shade(i);
}

template <Compare C, bool Write, class SpanShader>
void testAndShadeSpan(std::span<std::uint32_t> colors, std::span<std::uint16_t> depths, Ramp depth,
                      const SpanShader& shade) {
    const int count = static_cast<int>(colors.size());
    for (int i = 0; i < count; ++i) {
        const std::uint16_t incoming = quantisedDepth(depth.at(i));
        const bool pass = passes<C>(incoming, depths[i]);
        colors[i] = pass ? shade(i) : colors[i];
        if constexpr (Write) depths[i] = pass ? incoming : depths[i];
    }
}

}  // namespace

PixelStage::PixelStage(const DrawState& state, ColorSurface& color, DepthSurface* depth)
    : shade_(state.shade), compare_(state.depthCompare), depthWrite_(state.depthWrite), color_(color),
      depth_(state.depthTest ? depth : nullptr) {}

void PixelStage::fill(std::span<const Span> spans, const ScreenTriangle& triangle, std::uint32_t flatColor) const {
    if (shade_ == Shade::Flat)
        fillWith(spans, FlatShader{kOpaque | (flatColor & 0x00FFFFFFu)}, triangle.depth);
    else
        fillWith(spans, GouraudShader{triangle}, triangle.depth);
}

template <class Shader>
void PixelStage::fillWith(std::span<const Span> spans, const Shader& shader, const AttributePlane& depthPlane) const {
    const auto colorRow = [this](const Span& s) {
        return color_.pixels().subspan(static_cast<std::size_t>(s.y) * color_.width() + s.xBegin, s.xEnd - s.xBegin);
    };
    if (!depth_) {
        for (const Span& s : spans) shadeSpan(colorRow(s), shader.along(s.xBegin, s.y));
        return;
    }
    const auto depthRow = [this](const Span& s) {
        return depth_->values().subspan(static_cast<std::size_t>(s.y) * depth_->width() + s.xBegin, s.xEnd - s.xBegin);
    };
    withCompare(compare_, [&](auto compare) {
        for (const Span& s : spans) {
            const Ramp depth = rampAt(depthPlane, s.xBegin, s.y);
            if (depthWrite_)
                testAndShadeSpan<compare.value, true>(colorRow(s), depthRow(s), depth, shader.along(s.xBegin, s.y));
            else
                testAndShadeSpan<compare.value, false>(colorRow(s), depthRow(s), depth, shader.along(s.xBegin, s.y));
        }
    });
}

}  // namespace raster::detail
