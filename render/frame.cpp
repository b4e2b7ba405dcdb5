// Draws and presents one frame: the camera from the offsets, the cone turned by the current angle,
// then one more degree for the next frame.
#include "renderer.h"

FLOAT cameraX = 0.0f;
FLOAT cameraY = 0.0f;
FLOAT cameraZ = 0.0f;
FLOAT rotationDegrees = 0.0f;
D3DXMATRIX matWorld;

void drawFrame()
{
    const FLOAT degreesToRadians = 0.0174532924f;

    device->Clear(0, NULL, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    device->Clear(0, NULL, D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 0), 1.0f, 0);
    device->BeginScene();
    device->SetFVF(COLORED_VERTEX_FVF);

    D3DXMATRIX matView;
    D3DXVECTOR3 eye((FLOAT)(cameraX + 0.0), (FLOAT)(cameraY + 10.0), (FLOAT)(cameraZ - 20.0));
    D3DXVECTOR3 lookAt(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&matView, &eye, &lookAt, &up);
    device->SetTransform(D3DTS_VIEW, &matView);

    D3DXMATRIX rotacija;
    D3DXMatrixIdentity(&matWorld);
    const FLOAT angle = (FLOAT)(rotationDegrees * (double)degreesToRadians);
    D3DXMatrixRotationY(&rotacija, angle);
    D3DXMatrixMultiply(&matWorld, &matWorld, &rotacija);
    device->SetTransform(D3DTS_WORLD, &matWorld);

    drawCone(2.0f, 6.0f, 30, 0x00FFFFFF, 0x00FF0000);

    device->EndScene();
    device->Present(NULL, NULL, NULL, NULL);

    rotationDegrees = (FLOAT)(rotationDegrees + 1.0);
    if (rotationDegrees == 360.0f)
        rotationDegrees = 0.0f;
}
