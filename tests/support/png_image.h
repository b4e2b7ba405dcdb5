// Reads and writes PNG files of X8R8G8B8 pixels, for golden images and screenshots, and of
// A8R8G8B8 pixels for the application icon.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB (0xAARRGGBB with alpha), rows packed

    bool operator==(const PixelImage&) const = default;
};

// Writes the image as an RGB PNG; returns false when the file cannot be written.
bool writePng(const std::string& path, const PixelImage& image);

// Writes the image as an RGBA PNG, taking each pixel's alpha from its top byte; false when the
// file cannot be written.
bool writePngWithAlpha(const std::string& path, const PixelImage& image);

// Reads an RGB or RGBA PNG; nothing when the file is missing or not a PNG.
std::optional<PixelImage> readPng(const std::string& path);
