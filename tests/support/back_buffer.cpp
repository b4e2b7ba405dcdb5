/*
 * Sets up a windowed Direct3D 9 device and copies its back buffer into a tightly packed image, so
 * pixels compare equal whatever pitch or unused byte the surface has.
 */
#include "back_buffer.h"

D3DPRESENT_PARAMETERS windowedParameters(HWND window, int width, int height)
{
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = static_cast<UINT>(width);
    params.BackBufferHeight = static_cast<UINT>(height);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

PixelImage readBackBuffer(IDirect3DDevice9* device, int width, int height)
{
    PixelImage image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    IDirect3DSurface9* surface = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK)
        return {};
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, NULL, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < height; ++y) {
            // Pitch counts bytes and may exceed width * 4, so the row address is stepped through a
            // char pointer before the pixels are read as 32-bit values.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const char*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch);
            for (int x = 0; x < width; ++x)
                image.pixels[std::size_t(y) * width + x] = row[x] & 0x00FFFFFF;
        }
        surface->UnlockRect();
    } else {
        image = {};
    }
    // GetBackBuffer added a reference, which is given back whether or not the lock succeeded.
    surface->Release();
    return image;
}
