// The CPU pipeline behind the stand-in Direct3D 9 device: the fixed-function subset that the
// viewer uses (transformed, unlit or lit-without-lights vertices; solid triangles; flat or Gouraud
// shading; culling by screen winding; a 16-bit depth test). It knows nothing of Direct3D's objects:
// vertices, matrices, states and surfaces come in as plain values.
// Not done: textures, blending, fog, stencil, lights, wireframe and point fill, user viewports.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace raster {

// A 4x4 matrix applied to row vectors (v' = v * M), translation in the fourth row.
struct Matrix {
    float m[4][4];

    static Matrix identity();
};

Matrix operator*(const Matrix& a, const Matrix& b);

// An untransformed vertex: object-space position and a 0xAARRGGBB colour.
struct Vertex {
    float x, y, z;
    std::uint32_t color;
};

enum class Primitive { TriangleList, TriangleStrip, TriangleFan };
enum class Cull { None, Clockwise, CounterClockwise };
enum class Shade { Flat, Gouraud };
enum class Compare { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// Everything a draw needs besides its vertices and targets.
struct DrawState {
    Matrix world = Matrix::identity();
    Matrix view = Matrix::identity();
    Matrix projection = Matrix::identity();
    bool lighting = false;  // lit vertices have no normals and no lights: they come out black
    Cull cull = Cull::CounterClockwise;
    Shade shade = Shade::Gouraud;
    bool depthTest = true;
    bool depthWrite = true;
    Compare depthCompare = Compare::LessEqual;
};

// A 32-bit X8R8G8B8 colour surface, rows packed (pitch = width).
class ColorSurface {
public:
    ColorSurface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<std::uint32_t> pixels() { return pixels_; }
    std::span<const std::uint32_t> pixels() const { return pixels_; }
    std::uint32_t at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }
    void clear(std::uint32_t color);

private:
    int width_;
    int height_;
    std::vector<std::uint32_t> pixels_;
};

// A 16-bit depth surface; depth 0.0-1.0 is stored as 0-65535.
class DepthSurface {
public:
    DepthSurface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<std::uint16_t> values() { return values_; }
    std::span<const std::uint16_t> values() const { return values_; }
    std::uint16_t at(int x, int y) const { return values_[static_cast<std::size_t>(y) * width_ + x]; }
    void clear(float depth);  // depth is clamped to 0-1; NaN clears to 0

private:
    int width_;
    int height_;
    std::vector<std::uint16_t> values_;
};

// Draws primitiveCount primitives of the given type from vertices into color (and depth, when
// given and the depth test is on). The viewport is the whole colour surface; the depth surface must
// be at least as large. Vertices past the end of the span are never read: the caller has checked
// that vertices holds enough for primitiveCount. Draws nothing into a target wider or taller than
// 32768 pixels, or with the depth test on and a smaller depth surface.
void draw(const DrawState& state, Primitive type, std::span<const Vertex> vertices,
          std::uint32_t primitiveCount, ColorSurface& color, DepthSurface* depth);

}  // namespace raster
