// Stands in for the IDirect3DSurface9 of a device's back buffer, so that callers read (and write)
// its pixels through the platform's own LockRect. It keeps its device alive while it lives.
// Not done: other surfaces, formats other than X8R8G8B8, lock flags but D3DLOCK_READONLY.
#pragma once

#include "com_object.h"

#include <raster.h>

namespace d3d9 {

class Device;

class BackBufferSurface final : public ComObject<IDirect3DSurface9> {
public:
    explicit BackBufferSurface(Device& device);

    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect,
                                       DWORD Flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect() override;

private:
    ComPtr<IDirect3DDevice9> holder_;  // keeps the device alive
    Device& device_;
    bool locked_ = false;
};

}  // namespace d3d9
