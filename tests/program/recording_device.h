// A device that writes down every call the program makes, in order, and passes it on to a real
// device, so that tests see both the sequence of calls and its effect. It also keeps a copy of the
// vertices of every draw.
#pragma once

#include <d3d9.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

struct RecordedVertex {
    float x, y, z;
    D3DCOLOR color;
};

class RecordingDevice final : public IDirect3DDevice9 {
public:
    explicit RecordingDevice(IDirect3DDevice9* real) : real_(real) {}

    std::vector<std::string> calls;
    std::vector<std::vector<RecordedVertex>> draws;  // the vertices each DrawPrimitive read
    std::vector<DWORD> cullModeAtDraw;
    bool refuseVertexBuffers = false;  // answer CreateVertexBuffer as a device out of memory would

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return real_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        record("SetRenderState", state, value);
        return real_->SetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override
    {
        return real_->GetRenderState(state, value);
    }
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override
    {
        record("SetTransform", state);
        return real_->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override
    {
        return real_->GetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD fvf) override
    {
        record("SetFVF", fvf);
        return real_->SetFVF(fvf);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** buffer,
                                                 HANDLE* shared) override
    {
        record("CreateVertexBuffer", length, usage, fvf, pool);
        if (refuseVertexBuffers) {
            *buffer = nullptr;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        return real_->CreateVertexBuffer(length, usage, fvf, pool, buffer, shared);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer,
                                              UINT offset, UINT stride) override
    {
        record("SetStreamSource", stream, offset, stride);
        bound_ = buffer;
        return real_->SetStreamSource(stream, buffer, offset, stride);
    }
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                    float z, DWORD stencil) override
    {
        record("Clear", count, flags, color, static_cast<DWORD>(z), stencil);
        return real_->Clear(count, rects, flags, color, z, stencil);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override
    {
        record("BeginScene");
        return real_->BeginScene();
    }
    HRESULT STDMETHODCALLTYPE EndScene() override
    {
        record("EndScene");
        return real_->EndScene();
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override
    {
        record("DrawPrimitive", type, start, count);
        keepVertices(type == D3DPT_TRIANGLEFAN ? count + 2 : 0);
        DWORD cull = 0;
        real_->GetRenderState(D3DRS_CULLMODE, &cull);
        cullModeAtDraw.push_back(cull);
        return real_->DrawPrimitive(type, start, count);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window,
                                      const RGNDATA* dirty) override
    {
        record("Present");
        return real_->Present(source, dest, window, dirty);
    }
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                                            IDirect3DSurface9** surface) override
    {
        return real_->GetBackBuffer(chain, index, type, surface);
    }

private:
    template <typename... Values>
    void record(const char* name, Values... values)
    {
        std::ostringstream call;
        call << name << '(';
        int index = 0;
        ((call << (index++ ? "," : "") << static_cast<unsigned long long>(values)), ...);
        call << ')';
        calls.push_back(call.str());
    }

    // Copies the first `count` vertices of the bound buffer (read back through Lock).
    void keepVertices(UINT count)
    {
        std::vector<RecordedVertex> vertices(count);
        void* bytes = nullptr;
        if (count && bound_ &&
            bound_->Lock(0, count * sizeof(RecordedVertex), &bytes, D3DLOCK_READONLY) == D3D_OK) {
            std::copy_n(static_cast<const RecordedVertex*>(bytes), count, vertices.begin());
            bound_->Unlock();
        }
        draws.push_back(vertices);
    }

    IDirect3DDevice9* real_;
    IDirect3DVertexBuffer9* bound_ = nullptr;
};
