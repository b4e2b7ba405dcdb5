#include "back_buffer_surface.h"

#include "device.h"

namespace d3d9 {

BackBufferSurface::BackBufferSurface(Device& device) : device_(device)
{
    holder_.share(&device);
}

HRESULT STDMETHODCALLTYPE BackBufferSurface::LockRect(D3DLOCKED_RECT* pLockedRect,
                                                      const RECT* pRect, DWORD Flags)
{
    if (!pLockedRect)
        return reject(InvalidCall::NullPointer);
    raster::ColorSurface& pixels = device_.backBuffer();
    const RECT whole{0, 0, pixels.width(), pixels.height()};
    const RECT rect = pRect ? *pRect : whole;
    if (rect.left < 0 || rect.top < 0 || rect.left >= rect.right || rect.top >= rect.bottom ||
        rect.right > whole.right || rect.bottom > whole.bottom)
        return reject(InvalidCall::LockOutOfRange);
    if (locked_)
        return reject(InvalidCall::AlreadyLocked);
    locked_ = true;
    pLockedRect->Pitch = pixels.width() * 4;
    // A read-only lock leaves the back buffer's record of drawn pixels as it is; any other lock
    // counts every pixel as drawn, so that whatever the caller writes is presented.
    const std::uint32_t* values = Flags & D3DLOCK_READONLY
                                      ? pixels.settled().data()
                                      : device_.backBufferToWrite().pixels().data();
    pLockedRect->pBits = const_cast<std::uint32_t*>(values) +
                         static_cast<std::size_t>(rect.top) * pixels.width() + rect.left;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE BackBufferSurface::UnlockRect()
{
    if (!locked_)
        return reject(InvalidCall::NotLocked);
    locked_ = false;
    return D3D_OK;
}

}  // namespace d3d9
