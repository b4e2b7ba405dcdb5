// The CPU pipeline behind the stand-in Direct3D 9 device: the fixed-function subset that the
// viewer uses (transformed, unlit or lit-without-lights vertices; solid triangles; flat or Gouraud
// shading; culling by screen winding; a 16-bit depth test). It knows nothing of Direct3D's objects:
// vertices, matrices, states and surfaces come in as plain values.
// Not done: textures, blending, fog, stencil, lights, wireframe and point fill, user viewports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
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

// What a row of a surface reads as: `fill` outside the columns [begin, end), and inside them
// whatever was drawn there. An empty range means the whole row is `fill`.
template <class T>
struct RowExtent {
    T fill;
    int begin;
    int end;

    bool operator==(const RowExtent&) const = default;
};

template <class T>
class LazySurface;

// Rows of a surface that have taken its last clear, handed out by LazySurface::rows() to write
// spans on them without checking each time for a pending clear. Valid until the surface is next
// cleared.
template <class T>
class RowWriter {
public:
    // Columns [begin, end) of row y, begin < end, to be written, as LazySurface::span() gives
    // them. Inline: the pixel stage asks for one a row of every triangle.
    std::span<T> span(int y, int begin, int end) const
    {
        RowExtent<T>& held = held_[y];  // an empty one is [width, 0), which any span replaces
        if (begin < held.begin)         // written only where the range grows
            held.begin = begin;
        if (end > held.end)
            held.end = end;
        return std::span<T>(values_ + static_cast<std::size_t>(y) * width_ + begin,
                            static_cast<std::size_t>(end - begin));
    }

private:
    friend class LazySurface<T>;

    RowWriter(T* values, RowExtent<T>* held, int width)
        : values_(values), held_(held), width_(width)
    {
    }

    T* values_;
    RowExtent<T>* held_;
    int width_;
};

// A surface of T values, rows packed (pitch = width), cleared lazily as graphics hardware does
// with fast clears: a clear only records its value, and a row takes it the first time it is
// written or read through row(), span(), rows() or all(). Each row also remembers which columns
// were written since it last took a clear value, so that taking the next one rewrites only those,
// and a reader that can fill the rest itself (presentation) reads only them: rowExtent() and
// storage(). The values live in the surface's own memory, or in memory lent to it (a window's
// buffer that a frame is drawn straight into); the surface reads the same wherever they move.
template <class T>
class LazySurface {
public:
    LazySurface(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    // Row y, holding the last clear value if nothing has drawn on it since; all of it may be
    // written.
    std::span<T> row(int y);
    // Columns [begin, end) of row y, as row() gives them, to be written.
    std::span<T> span(int y, int begin, int end);
    // Rows first <= y < end, each brought up to the last clear, for writing spans on them.
    RowWriter<T> rows(int first, int end);
    // Every row, each holding what row() would give.
    std::span<T> all();
    // Every row as all() gives it, for reading only: it counts nothing as drawn.
    std::span<const T> settled();
    T at(int x, int y) const;

    // What row y reads as; only the columns inside its range need be read from storage().
    RowExtent<T> rowExtent(int y) const;
    // The rows taken since the last clear, first <= y < end, and any rows between them; (height,
    // 0) when none was. Every row outside reads as clearValue() everywhere.
    std::pair<int, int> takenRows() const;
    // Whether rows first <= y < end all still stand for the last clear, read as clearValue()
    // everywhere.
    bool holdsClear(int first, int end) const;
    T clearValue() const { return clearValue_; }
    std::span<const T> storage() const { return {values_, area_}; }

    // Moves the values into `values`, memory of the surface's size that it does not own (rows
    // packed), or back into its own memory where `values` is null, copying them: the surface reads
    // as before.
    void moveTo(T* values);
    // Moves into `values` as moveTo() does, but copying nothing, and clears to `value`: `holds`
    // tells what each row of that memory holds (its fill outside the columns drawn, as holds()
    // gives), so that the clear rewrites only those columns; where it is empty, nothing is known
    // of the memory, and the clear rewrites every row it takes whole.
    void clearInto(T* values, std::span<const RowExtent<T>> holds, T value);
    // What each row's memory holds now: its fill outside the columns drawn since it took it.
    std::span<const RowExtent<T>> holds() const { return held_; }
    // Whether the values live in the surface's own memory, else in memory lent to it.
    bool inOwnMemory() const { return values_ == own_.get(); }
    const T* ownMemory() const { return own_.get(); }

protected:
    void clearTo(T value);

private:
    // Brings a row that stands for the clear value up to it, rewriting only what was drawn.
    void takeClear(int y);
    // The memory `values` names: the surface's own where it is null.
    T* memoryOf(T* values) const { return values ? values : own_.get(); }

    int width_;
    int height_;
    // Zeroed by calloc, which leaves a large block as the kernel hands it out: zero and not yet
    // backed by memory, so that rows never drawn cost neither memory nor start-up time.
    struct Free {
        void operator()(T* values) const { std::free(values); }
    };
    std::size_t area_;
    std::unique_ptr<T[], Free> own_;
    T* values_;  // where the values live now: own_, or memory lent to the surface
    std::vector<RowExtent<T>> held_;   // what each row's storage holds; empty ones as [width, 0)
    std::vector<std::uint8_t> stale_;  // 1 while a row stands for the clear value instead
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
