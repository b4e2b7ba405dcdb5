// A device that keeps what the program drew and the resources it asked for, and passes every call
// on to a real device, so that tests see the draws' vertices and states beside their effect.
#pragma once

#include "forwarding_device.h"

#include <algorithm>
#include <vector>

struct RecordedVertex {
    float x, y, z;
    D3DCOLOR color;
};

// One DrawPrimitive as the device saw it.
struct RecordedDraw {
    D3DPRIMITIVETYPE type;
    UINT primitives;
    std::vector<RecordedVertex> vertices;  // those the draw read, for fans
    DWORD cullMode;                        // in force at the draw
};

class RecordingDevice final : public ForwardingDevice {
public:
    using ForwardingDevice::ForwardingDevice;

    std::vector<RecordedDraw> draws;
    std::vector<UINT> createdBufferLengths;  // every CreateVertexBuffer asked for
    int presents = 0;
    bool refuseVertexBuffers = false;  // answer CreateVertexBuffer as a device out of memory would

    // The fixture swaps this device in and out; the real device's count is not touched.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override
    {
        createdBufferLengths.push_back(length);
        if (refuseVertexBuffers) {
            *buffer = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return ForwardingDevice::CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override
    {
        bound_ = buffer;
        return ForwardingDevice::SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        DWORD cull = 0;
        GetRenderState(D3DRS_CULLMODE, &cull);
        draws.push_back(
            {type, count, boundVertices(type == D3DPT_TRIANGLEFAN ? count + 2 : 0), cull});
        return ForwardingDevice::DrawPrimitive(type, start, count);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window,
                                      const RGNDATA* dirty) override
    {
        ++presents;
        return ForwardingDevice::Present(source, dest, window, dirty);
    }

private:
    // Copies the first `count` vertices of the bound buffer (read back through Lock).
    std::vector<RecordedVertex> boundVertices(UINT count)
    {
        std::vector<RecordedVertex> vertices(count);
        void* bytes = nullptr;
        if (count && bound_ &&
            bound_->Lock(0, count * sizeof(RecordedVertex), &bytes, D3DLOCK_READONLY) == D3D_OK) {
            std::copy_n(static_cast<const RecordedVertex*>(bytes), count, vertices.begin());
            bound_->Unlock();
        }
        return vertices;
    }

    IDirect3DVertexBuffer9* bound_ = nullptr;
};
