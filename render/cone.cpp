// Builds the cone's two triangle fans, the side around the apex and the base around the centre,
// on a shared rim of alternately coloured points, and draws them with opposite culling so that only
// outward faces show. The two vertex buffers are kept and refilled, so a frame allocates nothing.
#include "renderer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

static LPDIRECT3DVERTEXBUFFER9 sideBuffer = NULL;
static LPDIRECT3DVERTEXBUFFER9 baseBuffer = NULL;
static UINT coneBufferLength = 0;
static std::vector<ColoredVertex> fan;  // scratch list, refilled for each fan

// Fills `fan` with its centre at (0, centreY, 0) followed by the rim, angles accumulated step by
// step.
static void buildFan(FLOAT centreY, FLOAT radius, int segments, D3DCOLOR altColor,
                     D3DCOLOR mainColor)
{
    fan.resize((size_t)segments + 2);
    fan[0] = {0.0f, centreY, 0.0f, mainColor};
    const FLOAT step = (FLOAT)(6.283185307179586 / segments);
    FLOAT theta = 0.0f;
    for (int i = 1; i <= segments + 1; ++i) {
        fan[i].x = (FLOAT)((FLOAT)cos((double)theta) * (double)radius);
        fan[i].y = 0.0f;
        fan[i].z = (FLOAT)((FLOAT)sin((double)theta) * (double)radius);
        fan[i].color = (i % 2 == 1) ? mainColor : altColor;
        theta = (FLOAT)(theta + (double)step);
    }
}

// Copies `fan` into the buffer, creating the buffer on first use, and draws it; a buffer that
// cannot be created or locked skips the fan.
static void drawFan(LPDIRECT3DVERTEXBUFFER9* buffer, int segments)
{
    if (*buffer == NULL &&
        FAILED(device->CreateVertexBuffer(coneBufferLength, 0, COLORED_VERTEX_FVF, D3DPOOL_MANAGED,
                                          buffer, NULL)))
        return;
    VOID* pVoid;
    if (FAILED((*buffer)->Lock(0, 0, &pVoid, 0)))
        return;
    memcpy(pVoid, fan.data(), coneBufferLength);
    (*buffer)->Unlock();
    device->SetStreamSource(0, *buffer, 0, sizeof(ColoredVertex));
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, segments);
}

void drawCone(FLOAT radius, FLOAT height, int segments, D3DCOLOR altColor, D3DCOLOR mainColor)
{
    const size_t length = ((size_t)segments + 2) * sizeof(ColoredVertex);
    if (segments < 1 || length > UINT_MAX)  // no fan to draw, or one no buffer can hold
        return;
    if (length != coneBufferLength) {
        releaseCone();
        coneBufferLength = (UINT)length;
    }

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    buildFan(height, radius, segments, altColor, mainColor);
    drawFan(&sideBuffer, segments);

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    buildFan(0.0f, radius, segments, altColor, mainColor);
    drawFan(&baseBuffer, segments);
}

void releaseCone()
{
    if (sideBuffer != NULL)
        sideBuffer->Release();
    if (baseBuffer != NULL)
        baseBuffer->Release();
    sideBuffer = NULL;
    baseBuffer = NULL;
    coneBufferLength = 0;
}
