/*
 * Copies a Direct3D 9 back buffer into a PixelImage through a read-only lock.
 */
#include "back_buffer.h"

PixelImage readBackBuffer(IDirect3DDevice9* device, int width, int height)
{
    PixelImage image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    IDirect3DSurface9* surface = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) != D3D_OK)
        return {};
    D3DLOCKED_RECT locked{};
    if (surface->LockRect(&locked, NULL, D3DLOCK_READONLY) == D3D_OK) {
        for (int y = 0; y < height; ++y) {
            // Pitch counts bytes and may exceed width * 4, so the row offset is taken on a char
            // pointer before the cast to pixels.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                static_cast<const char*>(locked.pBits) + std::ptrdiff_t{y} * locked.Pitch);
            for (int x = 0; x < width; ++x)
                image.pixels[std::size_t(y) * width + x] = row[x] & 0x00FFFFFF;
        }
        surface->UnlockRect();
    } else {
        image = {};
    }
    // GetBackBuffer added a reference, dropped here whether or not the lock succeeded.
    surface->Release();
    return image;
}
