// Stands in for the D3DX 9 matrix builders the viewer calls. Float arithmetic throughout, as the
// platform's math library does; no SIMD paths and no other D3DX functions.
#include <d3dx9.h>

#include <cmath>

namespace {

D3DXVECTOR3 subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The order of the operands matters: swapping them negates the result.
D3DXVECTOR3 cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Scales v to unit length; a zero vector stays zero.
D3DXVECTOR3 normalize(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(dot(v, v));
    // Avoids dividing zero by zero, which would fill the view matrix with NaN when the eye equals
    // the target or up is parallel to the view.
    if (length == 0.0f)
        return {0.0f, 0.0f, 0.0f};
    return {v.x / length, v.y / length, v.z / length};
}

void setRows(D3DXMATRIX* out, const float (&rows)[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = rows[r][c];
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* pOut)
{
    setRows(pOut, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* pOut, const D3DXMATRIX* pM1,
                                      const D3DXMATRIX* pM2)
{
    float product[4][4];  // computed aside, so pOut may alias either input
    // Vectors are rows multiplied from the left, so the product applies pM1 first and pM2 second.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product[r][c] = pM1->m[r][0] * pM2->m[0][c] + pM1->m[r][1] * pM2->m[1][c] +
                            pM1->m[r][2] * pM2->m[2][c] + pM1->m[r][3] * pM2->m[3][c];
    setRows(pOut, product);
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* pOut, FLOAT Angle)
{
    const float c = std::cos(Angle);
    const float s = std::sin(Angle);
    // The third row is the image of +z: a quarter turn (c = 0, s = 1) takes it to +x.
    setRows(pOut, {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* pOut, const D3DXVECTOR3* pEye,
                                      const D3DXVECTOR3* pAt, const D3DXVECTOR3* pUp)
{
    const D3DXVECTOR3 zaxis = normalize(subtract(*pAt, *pEye));  // looking direction
    // Up (0,1,0) crossed with forward (0,0,1) gives right (1,0,0); the reverse order would mirror
    // the view.
    const D3DXVECTOR3 xaxis = normalize(cross(*pUp, zaxis));     // right
    // Already of unit length when the other two are, as they are perpendicular.
    const D3DXVECTOR3 yaxis = cross(zaxis, xaxis);               // true up
    // The axes fill the columns, so a row vector is dotted with each; the last row then moves the
    // eye to the origin.
    setRows(pOut, {{xaxis.x, yaxis.x, zaxis.x, 0},
                   {xaxis.y, yaxis.y, zaxis.y, 0},
                   {xaxis.z, yaxis.z, zaxis.z, 0},
                   {-dot(xaxis, *pEye), -dot(yaxis, *pEye), -dot(zaxis, *pEye), 1}});
    return pOut;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* pOut, FLOAT fovy, FLOAT Aspect, FLOAT zn,
                                              FLOAT zf)
{
    // The angle spans the full height: 90 degrees gives a scale of 1, and an aspect of 2 then
    // halves xScale.
    const float yScale = 1.0f / std::tan(fovy / 2.0f);  // cot(fovy / 2)
    const float xScale = yScale / Aspect;
    // zn and zf must differ. For 1 and 5 this is 1.25: depth 1 maps to 0, and depth 5 to (6.25 -
    // 1.25) / 5 = 1, the divisor being the w that the third row copies from z.
    const float depthScale = zf / (zf - zn);
    setRows(
        pOut,
        {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, depthScale, 1}, {0, 0, -zn * depthScale, 0}});
    return pOut;
}
