// Matrices and surfaces of the CPU pipeline: plain packed storage that the device hands out to
// the program when it locks a surface.
// Not done: pitches wider than a row, formats other than X8R8G8B8 and D16, multisampling.
#include "raster.h"

#include <algorithm>
#include <cmath>

namespace raster {

Matrix Matrix::identity() {
    Matrix result{};
    for (int i = 0; i < 4; ++i) result.m[i][i] = 1.0f;
    return result;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix result{};
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            for (int k = 0; k < 4; ++k) result.m[row][col] += a.m[row][k] * b.m[k][col];  // a first, then b
    return result;
}

namespace {

std::size_t areaOf(int width, int height) {
    return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0));
}

}  // namespace

ColorSurface::ColorSurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(areaOf(width, height)) {}

void ColorSurface::clear(std::uint32_t color) { std::fill(pixels_.begin(), pixels_.end(), color); }

DepthSurface::DepthSurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), values_(areaOf(width, height)) {}

void DepthSurface::clear(float depth) {
    const float clamped = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
    const auto stored = static_cast<std::uint16_t>(std::lround(clamped * 65535.0f));  // 0-1 onto 0-65535
    std::fill(values_.begin(), values_.end(), stored);
}

}  // namespace raster
