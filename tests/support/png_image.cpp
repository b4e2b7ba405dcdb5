/*
 * Writes PixelImage pixels to PNG files and reads them back through libpng's simplified API. Both
 * writers share writeImage and differ only in whether the top byte is stored as alpha; readPng
 * leaves that byte zero, so alpha does not survive a round trip.
 */
#include "png_image.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

File openFile(const std::string& path, const char* mode)
{
    // unique_ptr skips its deleter for the null of a failed fopen.
    return File(std::fopen(path.c_str(), mode), std::fclose);
}

// Writes the image as 8-bit RGB, or RGBA with each pixel's alpha from its top byte.
bool writeImage(const std::string& path, const PixelImage& image, bool withAlpha)
{
    File file = openFile(path, "wb");
    if (!file)
        return false;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<png_byte> bytes;
    bytes.reserve(image.pixels.size() * PNG_IMAGE_PIXEL_SIZE(png.format));
    for (std::uint32_t pixel : image.pixels) {
        // The casts keep the low eight bits, so 0x00FF8040 is stored as FF, 80, 40 on a host of
        // either byte order.
        bytes.insert(bytes.end(), {png_byte(pixel >> 16), png_byte(pixel >> 8), png_byte(pixel)});
        if (withAlpha)
            bytes.push_back(png_byte(pixel >> 24));
    }
    // A row stride of 0 means tightly packed rows, as bytes was filled.
    const bool written =
        png_image_write_to_stdio(&png, file.get(), 0, bytes.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return written;
}

}  // namespace

bool writePng(const std::string& path, const PixelImage& image)
{
    return writeImage(path, image, false);
}

bool writePngWithAlpha(const std::string& path, const PixelImage& image)
{
    return writeImage(path, image, true);
}

std::optional<PixelImage> readPng(const std::string& path)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return std::nullopt;
    // PNG_IMAGE_SIZE depends on the format, so this must precede the buffer's allocation.
    png.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png));
    // With no background given, libpng composites transparent pixels onto the buffer, whose zeros
    // make them black.
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    PixelImage image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.pixels.reserve(rgb.size() / 3);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        image.pixels.push_back(std::uint32_t{rgb[i]} << 16 | std::uint32_t{rgb[i + 1]} << 8 |
                               rgb[i + 2]);
    return image;
}
