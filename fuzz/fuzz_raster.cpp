// Fuzzes raster::draw: arbitrary vertices, matrices (NaN, infinities, huge and tiny values), states
// and target sizes, a few draws into the same surfaces, then every row read back. Any crash,
// out-of-bounds access or undefined behaviour is a failure; the sanitizers see them.
#include "fuzz_support.h"

#include <d3dx9.h>
#include <raster.h>

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Mostly small targets; now and then a single long row or column, an empty one, or one larger than
// the raster draws at all.
std::pair<int, int> targetSize(FuzzedDataProvider& input)
{
    static constexpr std::array<std::pair<int, int>, 6> odd = {
        {{1, 4096}, {4096, 1}, {0, 8}, {8, 0}, {-3, 5}, {1, 40000}}};
    if (input.ConsumeIntegralInRange(0, 15) == 0)
        return input.PickValueInArray(odd);
    return {input.ConsumeIntegralInRange(1, 64), input.ConsumeIntegralInRange(1, 64)};
}

D3DXVECTOR3 awkwardVector(FuzzedDataProvider& input)
{
    const float x = fuzz::awkwardFloat(input);
    const float y = fuzz::awkwardFloat(input);
    return {x, y, fuzz::awkwardFloat(input)};
}

// A matrix the viewer might use (identity, a turn, a camera, a perspective), built from awkward
// arguments, then with a few entries overwritten by awkward values.
raster::Matrix awkwardMatrix(FuzzedDataProvider& input)
{
    D3DXMATRIX m;
    switch (input.ConsumeIntegralInRange(0, 3)) {
    case 0:
        D3DXMatrixIdentity(&m);
        break;
    case 1:
        D3DXMatrixRotationY(&m, fuzz::awkwardFloat(input));
        break;
    case 2: {
        const D3DXVECTOR3 eye = awkwardVector(input), at = awkwardVector(input),
                          up = awkwardVector(input);
        D3DXMatrixLookAtLH(&m, &eye, &at, &up);
        break;
    }
    default: {
        const float fov = fuzz::awkwardFloat(input), aspect = fuzz::awkwardFloat(input);
        const float zn = fuzz::awkwardFloat(input), zf = fuzz::awkwardFloat(input);
        D3DXMatrixPerspectiveFovLH(&m, fov, aspect, zn, zf);
        break;
    }
    }
    for (int edits = input.ConsumeIntegralInRange(0, 3); edits > 0; --edits)
        m.m[input.ConsumeIntegralInRange(0, 3)][input.ConsumeIntegralInRange(0, 3)] =
            fuzz::awkwardFloat(input);
    raster::Matrix result;
    std::memcpy(result.m, m.m, sizeof result.m);
    return result;
}

raster::DrawState awkwardState(FuzzedDataProvider& input)
{
    using raster::Compare;
    static constexpr std::array<raster::Cull, 3> culls = {
        raster::Cull::None, raster::Cull::Clockwise, raster::Cull::CounterClockwise};
    static constexpr std::array<Compare, 8> compares = {
        Compare::Never,   Compare::Less,     Compare::Equal,        Compare::LessEqual,
        Compare::Greater, Compare::NotEqual, Compare::GreaterEqual, Compare::Always};
    raster::DrawState state;
    state.world = awkwardMatrix(input);
    state.view = awkwardMatrix(input);
    state.projection = awkwardMatrix(input);
    state.lighting = input.ConsumeBool();
    state.cull = input.PickValueInArray(culls);
    state.shade = input.ConsumeBool() ? raster::Shade::Flat : raster::Shade::Gouraud;
    state.depthTest = input.ConsumeBool();
    state.depthWrite = input.ConsumeBool();
    state.depthCompare = input.PickValueInArray(compares);
    return state;
}

std::vector<raster::Vertex> awkwardVertices(FuzzedDataProvider& input)
{
    std::vector<raster::Vertex> vertices(input.ConsumeIntegralInRange(0, 48));
    for (raster::Vertex& v : vertices) {
        v.x = fuzz::awkwardFloat(input);
        v.y = fuzz::awkwardFloat(input);
        v.z = fuzz::awkwardFloat(input);
        v.color = input.ConsumeIntegral<std::uint32_t>();
    }
    return vertices;
}

// Mostly as many primitives as the vertices hold; sometimes any count at all, which the raster
// must cut down to the vertices it was given.
std::uint32_t primitiveCount(FuzzedDataProvider& input, raster::Primitive type,
                             std::size_t vertexCount)
{
    if (input.ConsumeIntegralInRange(0, 7) == 0)
        return input.ConsumeIntegral<std::uint32_t>();
    const std::size_t held = type == raster::Primitive::TriangleList ? vertexCount / 3
                             : vertexCount < 2                       ? 0
                                                                     : vertexCount - 2;
    return input.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(held));
}

// No depth surface, one of the target's size, or a larger one, cleared to an awkward depth.
std::optional<raster::DepthSurface> depthSurface(FuzzedDataProvider& input, int width, int height)
{
    const int kind = input.ConsumeIntegralInRange(0, 2);
    if (kind == 0)
        return std::nullopt;
    const int extra = kind == 2 ? input.ConsumeIntegralInRange(1, 5) : 0;
    std::optional<raster::DepthSurface> depth(std::in_place, width + extra, height + extra);
    depth->clear(fuzz::awkwardFloat(input));
    return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::array<raster::Primitive, 3> types = {raster::Primitive::TriangleList,
                                                               raster::Primitive::TriangleStrip,
                                                               raster::Primitive::TriangleFan};
    FuzzedDataProvider input(data, size);
    const auto [width, height] = targetSize(input);
    raster::ColorSurface color(width, height);
    color.clear(input.ConsumeIntegral<std::uint32_t>());
    std::optional<raster::DepthSurface> depth = depthSurface(input, width, height);
    for (int draws = input.ConsumeIntegralInRange(1, 3); draws > 0; --draws) {
        const raster::DrawState state = awkwardState(input);
        const raster::Primitive type = input.PickValueInArray(types);
        const std::vector<raster::Vertex> vertices = awkwardVertices(input);
        raster::draw(state, type, vertices, primitiveCount(input, type, vertices.size()), color,
                     depth ? &*depth : nullptr);
    }
    // Reads every row back, as locking the back buffer does; rows nothing drew on take the clear.
    color.pixels();
    if (depth)
        depth->values();
    return 0;
}
