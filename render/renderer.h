// The renderer: the scene globals, the one vertex record, and the functions that create the
// device, aim the projection, draw a frame and release the device.
//
// Rounding: each calculation of the renderer and the keyboard commands is done in double and
// rounded to FLOAT where its result is kept, and the casts say so at every step, as in
// (FLOAT)((FLOAT)cos((double)theta) * (double)radius): a cosine rounded to single, then the
// product in double, rounded once more. Frames are then bit-exact for the same inputs, whatever
// the compiler would otherwise keep in wider or narrower precision.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

struct ColoredVertex {
    FLOAT x, y, z;
    D3DCOLOR color;
};

#define COLORED_VERTEX_FVF (D3DFVF_XYZ | D3DFVF_DIFFUSE)

extern LPDIRECT3D9 direct3d;
extern LPDIRECT3DDEVICE9 device;
extern FLOAT cameraX, cameraY, cameraZ;
extern FLOAT rotationDegrees;
extern D3DXMATRIX matWorld;

void setupDevice(HWND hWnd);
void applyProjection(int width, int height);
void releaseDevice();
void drawFrame();
void drawCone(FLOAT radius, FLOAT height, int segments, D3DCOLOR altColor, D3DCOLOR mainColor);
void releaseCone();
