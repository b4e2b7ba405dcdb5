// Creates the Direct3D device for the main window, aims the projection at a window size, and
// releases the device at the end.
#include "renderer.h"

LPDIRECT3D9 direct3d = NULL;
LPDIRECT3DDEVICE9 device = NULL;

void setupDevice(HWND hWnd)
{
    direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == NULL)
        return;

    D3DPRESENT_PARAMETERS d3dpp = {};
    d3dpp.BackBufferWidth = 800;
    d3dpp.BackBufferHeight = 600;
    d3dpp.BackBufferFormat = D3DFMT_X8R8G8B8;
    d3dpp.BackBufferCount = 0;
    d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
    d3dpp.MultiSampleQuality = 0;
    d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3dpp.hDeviceWindow = hWnd;
    d3dpp.Windowed = TRUE;
    d3dpp.EnableAutoDepthStencil = TRUE;
    d3dpp.AutoDepthStencilFormat = D3DFMT_D16;
    d3dpp.Flags = 0;
    d3dpp.FullScreen_RefreshRateInHz = 0;
    d3dpp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, hWnd,
                           D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3dpp, &device);
    if (device == NULL)
        return;

    device->SetRenderState(D3DRS_LIGHTING, FALSE);  // vertex colours as they are
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
}

void applyProjection(int width, int height)
{
    if (device == NULL)  // a WM_SIZE sent while the window is being created
        return;

    const FLOAT fieldOfView = (FLOAT)(D3DX_PI / 4.0);
    const FLOAT aspect = (FLOAT)((double)width / (double)height);  // not finite for a zero height
    D3DXMATRIX matProjection;
    D3DXMatrixPerspectiveFovLH(&matProjection, fieldOfView, aspect, 0.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &matProjection);
}

void releaseDevice()
{
    releaseCone();
    if (device != NULL)
        device->Release();
    device = NULL;
    if (direct3d != NULL)
        direct3d->Release();
    direct3d = NULL;
}
