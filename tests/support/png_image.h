// Reads and writes 24-bit PNG files of X8R8G8B8 pixels, for golden images and screenshots.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, rows packed

    bool operator==(const PixelImage&) const = default;
};

// Writes the image as an RGB PNG; returns false when the file cannot be written.
bool writePng(const std::string& path, const PixelImage& image);

// Reads an RGB or RGBA PNG; nothing when the file is missing or not a PNG.
std::optional<PixelImage> readPng(const std::string& path);
