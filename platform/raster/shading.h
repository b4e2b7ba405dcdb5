// Shading of the pixel stage: the colour of each pixel of a span, flat or perspective-correct
// Gouraud, a chunk of a span at a time in vector code, four pixels a step. The Gouraud shader skips
// its clamps on triangles whose colours provably stay within 0-255.
#pragma once

#include "setup.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace raster::detail {

constexpr std::uint32_t opaqueAlpha = 0xFF000000u;

// Longest piece of a span shaded at once, and the multiple of pixels the colour loop computes.
constexpr int chunkSize = 64;
constexpr int lanes = 4;

// Vectors of lanes values (GCC and Clang): the colour loop works on lanes pixels at a time.
using Floats = float __attribute__((vector_size(lanes * sizeof(float))));
using Ints = std::int32_t __attribute__((vector_size(lanes * sizeof(std::int32_t))));
using Uints = std::uint32_t __attribute__((vector_size(lanes * sizeof(std::uint32_t))));

// A colour channel of each lane, rounded to nearest. Clamped to 0-255 on the bits of c + 0.5 read
// as an integer: non-negative floats order like their bits, negative ones (and -NaN) read as
// negative integers, +NaN and +inf as integers above 255.5; integer min and max make short vector
// code, where float comparisons that must keep NaN apart do not. Unclamped only where the caller
// has shown that c lies within half a level of 0-255 or is thrown away.
template <bool Clamped>
Uints channel(Floats c)
{
    Floats rounded = c + 0.5f;  // truncated below: to nearest
    if constexpr (Clamped) {
        constexpr std::int32_t justBelow255Half = std::bit_cast<std::int32_t>(255.5f) - 1;
        const Ints bits = std::bit_cast<Ints>(rounded), low = Ints{}, high = low + justBelow255Half;
        const Ints raised = bits < low ? low : bits;
        rounded = std::bit_cast<Floats>(raised > high ? high : raised);
    }
    return std::bit_cast<Uints>(__builtin_convertvector(rounded, Ints));
}

// Whether Gouraud colours need their clamp. Pixels come from inside the triangle, and the colour
// loop also computes up to lanes - 1 pixels past a span's end; all lie in the hull of the triangle
// and its copy moved lanes - 1 pixels right. Over a hull, 1/w (affine) and c = (c/w) / (1/w) take
// their extremes at corners. If there 1/w stays positive within a factor of 64 and no channel
// strays past 2048, float rounding keeps colours inside the triangle within a tenth of a level of
// 0-255 (the corners' own colours) and every other colour far inside int range.
bool colorsNeedClamp(const ScreenTriangle& t);

struct FlatShader {
    static constexpr int chunkLength = maxTargetSize;  // a whole span at once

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
    static constexpr int chunkLength = chunkSize;

    explicit GouraudShader(const ScreenTriangle& t)
    {
        const std::array<const AttributePlane*, 4> planes{&t.oneOverW, &t.colorOverW[0],
                                                          &t.colorOverW[1], &t.colorOverW[2]};
        for (std::size_t k = 0; k < 4; ++k) {
            atOrigin_[k] = planes[k]->atOrigin;
            dx_[k] = planes[k]->dx;
            dy_[k] = planes[k]->dy;
            step_[k] = Floats{} + static_cast<float>(planes[k]->dx);
        }
    }

    // Colours of pixels x <= px < x + count of row y, computed lanes at a time past count, so that
    // the loop has no scalar remainder.
    std::array<std::uint32_t, chunkSize> chunk(int x, int y, int count) const
    {
        const Floats start = __builtin_convertvector(
            atOrigin_ + dx_ * static_cast<double>(x) + dy_ * static_cast<double>(y), Floats);
        std::array<std::uint32_t, chunkSize> colors;
        for (int i = 0; i < count; i += lanes) {
            static_assert(lanes == 4);
            const Floats column = static_cast<float>(i) + Floats{0, 1, 2, 3};  // exact
            const auto at = [&](std::size_t k) { return start[k] + step_[k] * column; };
            const Floats w = 1.0f / at(0);  // c/w and 1/w are affine on screen; c itself is not
            const Uints pixels = opaqueAlpha | channel<Clamped>(at(1) * w) << 16 |
                                 channel<Clamped>(at(2) * w) << 8 | channel<Clamped>(at(3) * w);
            std::memcpy(colors.data() + i, &pixels, sizeof pixels);
        }
        return colors;
    }

private:
    // The four planes side by side in vectors: a chunk's start values take the same double
    // operations as one plane at a time, done for several planes per instruction.
    using Doubles = double __attribute__((vector_size(4 * sizeof(double))));

    Doubles atOrigin_, dx_, dy_;  // planes of 1/w, then of red, green, blue over w
    std::array<Floats, 4> step_;  // each plane's step along x, in every lane
};

}  // namespace raster::detail
