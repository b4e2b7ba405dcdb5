/*
 * Turns rows of 32-bit colours into the pixel layout that channel masks, a pixel size and a byte
 * order describe. A layout is checked once, when the encoder is made, and each channel's 256
 * possible values are then worked out into tables. Encoding changes nothing in the encoder: a
 * rectangle goes row by row, and each row is written as whole pixels or byte by byte.
 */
#include <present/pixel_format.h>

#include <bit>
#include <cstring>

namespace present {
namespace {

// The pixel bits of each 8-bit value of a channel under `mask`; false when the mask is empty, has
// a gap, or is wider than 16 bits.
bool makeTable(std::uint32_t mask, std::array<std::uint32_t, 256>& table)
{
    if (mask == 0)
        return false;
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    // The width test comes first, as it keeps the shift below 32. Mask 0xF800 gives shift 11 and 5
    // bits, and 0xF800 >> 11 is 31, so it passes; 0x5 has 2 bits but is not 3, so its gap is
    // found.
    if (bits > 16 || (mask >> shift) != (std::uint32_t{1} << bits) - 1)
        return false;
    // Full intensity fills the channel at either width: 255 becomes 31 in 5 bits, and 1020 | 3 =
    // 1023 in 10.
    for (std::uint32_t c = 0; c < 256; ++c) {
        // Narrower: the top bits. Wider: the 8 bits, then their top bits again below them.
        const std::uint32_t value =
            bits <= 8 ? c >> (8 - bits) : (c << (bits - 8)) | (c >> (16 - bits));
        table[c] = value << shift;
    }
    return true;
}

}  // namespace

std::optional<PixelEncoder> PixelEncoder::of(const VisualMasks& masks)
{
    const int bits = masks.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    // 32 bits are handled apart because shifting a 32-bit value by 32 is undefined.
    const std::uint32_t inPixel = bits == 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << bits) - 1;
    const std::uint32_t all = masks.red | masks.green | masks.blue;
    const bool apart = (masks.red & masks.green) == 0 && (masks.red & masks.blue) == 0 &&
                       (masks.green & masks.blue) == 0;
    if (!apart || (all & ~inPixel) != 0)
        return std::nullopt;
    PixelEncoder encoder;
    encoder.bytesPerPixel_ = bits / 8;
    encoder.mostSignificantFirst_ = masks.mostSignificantFirst;
    for (int channel = 0; channel < 3; ++channel) {
        const std::uint32_t mask = std::array{masks.red, masks.green, masks.blue}[channel];
        if (!makeTable(mask, encoder.tables_[channel]))
            return std::nullopt;
    }
    return encoder;
}

void PixelEncoder::encodeRow(const std::uint32_t* from, int count, std::byte* to) const
{
    const int size = bytesPerPixel_;
    const bool hostOrder = mostSignificantFirst_ == (std::endian::native == std::endian::big);
    if (hostOrder && (size == 2 || size == 4)) {
        // Whole pixels at a time: this is most visuals, and the bytes may lie unaligned.
        for (int i = 0; i < count; ++i, to += size) {
            const std::uint32_t pixel = encode(from[i]);
            if (size == 4) {
                std::memcpy(to, &pixel, 4);
            } else {
                const auto half = static_cast<std::uint16_t>(pixel);
                std::memcpy(to, &half, 2);
            }
        }
        return;
    }
    // One-byte and three-byte pixels, and those in the other byte order, go here. With three
    // bytes, most significant first, byte 0 takes bits 16 to 23.
    for (int i = 0; i < count; ++i, to += size) {
        const std::uint32_t pixel = encode(from[i]);
        for (int byte = 0; byte < size; ++byte) {
            const int place = mostSignificantFirst_ ? size - 1 - byte : byte;
            to[byte] = static_cast<std::byte>(pixel >> (8 * place));
        }
    }
}

void PixelEncoder::encodeRect(const std::uint32_t* frame, int pitch, const Rect& rect,
                              std::byte* image, int stride) const
{
    // The rectangle has the same place in both images and isn't clipped, so it must lie inside
    // both. `pitch` counts pixels, `stride` bytes.
    for (int y = rect.y; y < rect.y + rect.height; ++y)
        encodeRow(frame + static_cast<std::ptrdiff_t>(y) * pitch + rect.x, rect.width,
                  image + static_cast<std::ptrdiff_t>(y) * stride +
                      static_cast<std::ptrdiff_t>(rect.x) * bytesPerPixel_);
}

bool isNativeXrgb(const VisualMasks& masks)
{
    const bool hostOrder = masks.mostSignificantFirst == (std::endian::native == std::endian::big);
    return masks.bitsPerPixel == 32 && hostOrder && masks.red == 0xFF0000 &&
           masks.green == 0x00FF00 && masks.blue == 0x0000FF;
}

int imageStride(int width, int bitsPerPixel, int scanlinePad)
{
    const int rowBits = width * bitsPerPixel;
    // Rounds up to whole pads before turning bits into bytes: 5 pixels of 24 bits are 120 bits,
    // padded to 128 at a pad of 32, so 16 bytes.
    return (rowBits + scanlinePad - 1) / scanlinePad * scanlinePad / 8;
}

}  // namespace present
