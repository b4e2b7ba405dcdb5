// A device that passes every call on to a real device. Tests derive from it to watch or change
// what the program asks of its device; the real device does the work.
#pragma once

#include <d3d9.h>

// A derived class overrides just the calls it wants to watch and hands them on through the base
// version or real(); the rest reach the real device unchanged.
class ForwardingDevice : public IDirect3DDevice9 {
public:
    // Stores the pointer without AddRef, so the wrapper holds no reference of its own: the real
    // device has to stay alive for as long as calls go through here.
    explicit ForwardingDevice(IDirect3DDevice9* real) : real_(real) {}
    virtual ~ForwardingDevice() = default;

    // The result comes from the real device, so calls made through an interface obtained here no
    // longer pass through a derived class's overrides.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return real_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return real_->AddRef(); }
    // Counts on the real device alone. Even a result of zero does not delete the wrapper, whose
    // lifetime belongs to whoever constructed it, such as the fixture's unique_ptr.
    ULONG STDMETHODCALLTYPE Release() override { return real_->Release(); }
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        return real_->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return real_->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override
    {
        return real_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return real_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override { return real_->SetFVF(fvf); }
    // The buffer handed back is the real device's own, not a wrapper, which is why SetStreamSource
    // can pass it straight on.
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override
    {
        return real_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override
    {
        return real_->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                    float z, DWORD stencil) override
    {
        return real_->Clear(count, rects, flags, color, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override { return real_->BeginScene(); }
    HRESULT STDMETHODCALLTYPE EndScene() override { return real_->EndScene(); }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        return real_->DrawPrimitive(type, start, count);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window,
                                      const RGNDATA* dirty) override
    {
        return real_->Present(source, dest, window, dirty);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override
    {
        return real_->GetBackBuffer(chain, index, type, surface);
    }

protected:
    // Gives derived classes the device behind the wrapper, for calls that should skip their own
    // overrides.
    IDirect3DDevice9* real() const { return real_; }

private:
    IDirect3DDevice9* real_;
};
