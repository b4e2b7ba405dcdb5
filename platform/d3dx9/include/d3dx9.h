// Our declarations of the D3DX 9 math the viewer uses: the D3DXMATRIX and D3DXVECTOR3 types and
// the matrix builders, with the platform's left-handed, row-vector conventions. Each builder
// returns its output pointer, as the platform's do. Only this subset exists.
#pragma once

#include <d3d9.h>

#define D3DX_PI ((FLOAT)3.141592654f)

struct D3DXVECTOR3 {
    D3DXVECTOR3() = default;
    D3DXVECTOR3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    float x, y, z;
};

struct D3DXMATRIX : D3DMATRIX {
    D3DXMATRIX() = default;
};

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut);
// pOut = pM1 * pM2; pOut may be pM1 or pM2.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2);
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle);
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp);
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                              FLOAT zf);
