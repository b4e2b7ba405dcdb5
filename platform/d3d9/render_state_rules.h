// The render states the device knows, in one table that drives their storage, their defaults and
// the validation of SetRenderState. Values the platform defines but this device does not draw are
// refused rather than accepted and ignored.
#pragma once

#include <d3d9.h>

#include <array>

namespace d3d9 {

struct RenderStateRule {
    D3DRENDERSTATETYPE state;
    DWORD initial;
    DWORD lowest, highest;            // the values the platform defines
    DWORD drawnLowest, drawnHighest;  // the values this device draws
};

constexpr DWORD anyValue = 0xFFFFFFFF;  // booleans: every nonzero value means TRUE

constexpr std::array<RenderStateRule, 7> renderStateRules = {{
    // FALSE instead without a depth buffer; w-buffering is not drawn.
    {D3DRS_ZENABLE, D3DZB_TRUE, D3DZB_FALSE, D3DZB_USEW, D3DZB_FALSE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID, D3DFILL_POINT, D3DFILL_SOLID, D3DFILL_SOLID, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT, D3DSHADE_PHONG, D3DSHADE_FLAT,
     D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE, 0, anyValue, 0, anyValue},
    {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, D3DCMP_NEVER, D3DCMP_ALWAYS, D3DCMP_NEVER, D3DCMP_ALWAYS},
    {D3DRS_LIGHTING, TRUE, 0, anyValue, 0, anyValue},
}};

// The index of a render state in the table, or -1.
constexpr int renderStateIndex(D3DRENDERSTATETYPE state)
{
    for (std::size_t i = 0; i < renderStateRules.size(); ++i)
        if (renderStateRules[i].state == state)
            return static_cast<int>(i);
    return -1;
}

using RenderStates = std::array<DWORD, renderStateRules.size()>;

}  // namespace d3d9
