// Pictures: cropping, counting colours, and PNG output through libpng's simplified interface.
#include "image.h"

#include <png.h>

#include <stdexcept>

namespace e2e {

Image Image::crop(int x, int y, int cropWidth, int cropHeight) const
{
    Image part{.width = cropWidth, .height = cropHeight, .pixels = {}};
    part.pixels.reserve(static_cast<std::size_t>(cropWidth) * cropHeight);
    for (int row = y; row < y + cropHeight; ++row) {
        const auto start = pixels.begin() + static_cast<std::ptrdiff_t>(row) * width + x;
        part.pixels.insert(part.pixels.end(), start, start + cropWidth);
    }
    return part;
}

ColourCounts countColours(const Image& image)
{
    ColourCounts counts;
    for (std::uint32_t pixel : image.pixels) {
        switch (pixel) {
        case 0x000000: ++counts.black; break;
        case 0xFF0000: ++counts.red; break;
        case 0xFFFFFF: ++counts.white; break;
        default: ++counts.blended; break;
        }
    }
    return counts;
}

void writePng(const Image& image, const std::string& path)
{
    std::vector<png_byte> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (std::uint32_t pixel : image.pixels) {
        rgb.push_back(static_cast<png_byte>(pixel >> 16));
        rgb.push_back(static_cast<png_byte>(pixel >> 8));
        rgb.push_back(static_cast<png_byte>(pixel));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + path + ": " + png.message);
}

}  // namespace e2e
