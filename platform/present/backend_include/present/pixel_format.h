// The pixel formats of true-colour visuals, and the conversion of X8R8G8B8 frames into them: any
// three contiguous channel masks (2 to 16 bits each, RGB or BGR order) in pixels of 1, 2, 3 or 4
// bytes of either byte order. A channel narrower than 8 bits keeps its top bits; a wider one
// repeats them below (10 bits: c << 2 | c >> 6), so that white stays white. No palettes, no alpha.
#pragma once

#include <present/geometry.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace present {

// How a visual packs red, green and blue into a pixel.
struct VisualMasks {
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
    int bitsPerPixel;           // 8, 16, 24 or 32
    bool mostSignificantFirst;  // the image byte order
};

class PixelEncoder {
public:
    // The encoder for the masks; nothing when a mask is empty, not contiguous, wider than 16 bits,
    // overlaps another or lies outside the pixel.
    static std::optional<PixelEncoder> of(const VisualMasks& masks);

    int bytesPerPixel() const { return bytesPerPixel_; }

    // The pixel value for an X8R8G8B8 colour.
    std::uint32_t encode(std::uint32_t xrgb) const
    {
        return tables_[0][(xrgb >> 16) & 0xFF] | tables_[1][(xrgb >> 8) & 0xFF] |
               tables_[2][xrgb & 0xFF];
    }

    // Writes `count` pixels from `from` as bytes at `to`, in the visual's byte order.
    void encodeRow(const std::uint32_t* from, int count, std::byte* to) const;

    // Writes a rectangle of a frame (rows `pitch` pixels apart) into an image of the visual's
    // pixels, rows `stride` bytes apart, at the same place.
    void encodeRect(const std::uint32_t* frame, int pitch, const Rect& rect, std::byte* image,
                    int stride) const;

private:
    using Table = std::array<std::uint32_t, 256>;  // a channel's pixel bits for each 8-bit value

    std::array<Table, 3> tables_{};  // red, green, blue
    int bytesPerPixel_ = 4;
    bool mostSignificantFirst_ = false;
};

// Whether frames can be drawn straight into the visual's pixels: 8-bit red, green and blue in
// 32-bit pixels of this machine's byte order, as the frames are.
bool isNativeXrgb(const VisualMasks& masks);

// The bytes between rows of an image `width` pixels wide whose rows are padded to `scanlinePad`
// bits.
int imageStride(int width, int bitsPerPixel, int scanlinePad);

}  // namespace present
