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

// A surface of T values, rows packed (pitch = width), cleared lazily as graphics hardware does
// with fast clears: a clear only records its value, and a row takes it the first time it is
// written or read through row() or all(). Rows nothing draws on are never written, and a reader
// that can use the clear value directly (presentation) asks clearedRows() and storage().
template <class T>
class LazySurface {
public:
    LazySurface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Row y, holding the last clear value if nothing has drawn on it since.
    std::span<T> row(int y);
    // Every row, each holding what row() would give.
    std::span<T> all();
    T at(int x, int y) const;

    // The raw rows: those flagged in clearedRows() are stale and stand for clearValue().
    std::span<const T> storage() const { return values_; }
    std::span<const std::uint8_t> clearedRows() const { return clearedRows_; }
    T clearValue() const { return clearValue_; }

protected:
    void clearTo(T value);

private:
    int width_;
    int height_;
    std::vector<T> values_;
    std::vector<std::uint8_t> clearedRows_;  // 1 while a row stands for the clear value
    T clearValue_{};
};

// A 32-bit X8R8G8B8 colour surface.
class ColorSurface : public LazySurface<std::uint32_t> {
public:
    using LazySurface::LazySurface;

    std::span<std::uint32_t> pixels() { return all(); }
    void clear(std::uint32_t color) { clearTo(color); }
};

// A 16-bit depth surface; depth 0.0-1.0 is stored as 0-65535.
class DepthSurface : public LazySurface<std::uint16_t> {
public:
    using LazySurface::LazySurface;

    std::span<std::uint16_t> values() { return all(); }
    void clear(float depth);  // depth is clamped to 0-1; NaN clears to 0
};

// Draws primitiveCount primitives of the given type from vertices into color (and depth, when
// given and the depth test is on). The viewport is the whole colour surface; the depth surface must
// be at least as large. Vertices past the end of the span are never read: the caller has checked
// that vertices holds enough for primitiveCount. Draws nothing into a target wider or taller than
// 32768 pixels, or with the depth test on and a smaller depth surface.
void draw(const DrawState& state, Primitive type, std::span<const Vertex> vertices,
          std::uint32_t primitiveCount, ColorSurface& color, DepthSurface* depth);

}  // namespace raster
