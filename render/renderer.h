// The renderer: the scene globals, the one vertex record, and the functions that create the
// device, aim the projection, draw a frame and release the device.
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
