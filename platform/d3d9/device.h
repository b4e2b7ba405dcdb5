// Stands in for IDirect3DDevice9: records render states, transforms, the vertex format and the
// bound stream, validates every call first, and hands each draw to the CPU raster. Presentation
// stretches the back buffer over the window's client area and paces to the display refresh; where
// the window's buffer is the back buffer's size, each frame is drawn straight into it.
// Not done: clearing rectangles, shaders, textures, lights, materials, index buffers, viewports,
// stencil, resets, multiple swap chains, and any vertex format but position + diffuse colour.
#pragma once

#include "com_object.h"
#include "driver_settings.h"
#include "presented_rows.h"
#include "render_state_rules.h"

#include <present.h>
#include <raster.h>

#include <array>
#include <optional>
#include <vector>

namespace d3d9 {

class VertexBuffer;

// What the device was created with, once validated.
struct DeviceSetup {
    HWND window;
    int width;
    int height;
    bool depthBuffer;
    present::PresentMode presentMode;
    DriverSettings driver;
};

class Device final : public ComObject<IDirect3DDevice9> {
public:
    Device(IDirect3D9* parent, const DeviceSetup& setup);

    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE State,
                                           const D3DMATRIX* pMatrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State,
                                           D3DMATRIX* pMatrix) override;
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                                 IDirect3DVertexBuffer9** ppVertexBuffer,
                                                 HANDLE* pSharedHandle) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT StreamNumber,
                                              IDirect3DVertexBuffer9* pStreamData,
                                              UINT OffsetInBytes, UINT Stride) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color,
                                    float Z, DWORD Stencil) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                            UINT PrimitiveCount) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* pSourceRect, const RECT* pDestRect,
                                      HWND hDestWindowOverride,
                                      const RGNDATA* pDirtyRegion) override;
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                            D3DBACKBUFFER_TYPE Type,
                                            IDirect3DSurface9** ppBackBuffer) override;

    // The back buffer, to read; and to write, once it is in the memory the frame is drawn in.
    raster::ColorSurface& backBuffer() { return backBuffer_; }
    raster::ColorSurface& backBufferToWrite();

private:
    struct Stream {
        ComPtr<VertexBuffer> buffer;
        UINT offset = 0;
        UINT stride = 0;
    };

    // The world, view and projection matrices as the program set them.
    struct Transforms {
        D3DMATRIX world, view, projection;
    };

    // The stored matrix of a transform state; null for one the device does not keep.
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state);
    raster::DrawState drawState() const;
    // Before the frame's first change to the back buffer: moves it into the window's buffer where
    // the presenter lends one for the frame, else into the device's own memory; a `clear` clears
    // it on the way, copying nothing.
    void beginDrawing(std::optional<D3DCOLOR> clear = std::nullopt);
    // Records what the memory the back buffer is in holds, row by row, as it leaves it.
    void keepWhatIsLeft();
    // What the memory at `values` (the device's own where null) holds, as recorded when the back
    // buffer last left it; nothing where that is not known: a new buffer (age 0), or one whose
    // record was replaced.
    std::span<const raster::RowExtent<std::uint32_t>> heldIn(const std::uint32_t* values,
                                                             int age) const;

    ComPtr<IDirect3D9> parent_;
    DriverSettings driver_;
    raster::ColorSurface backBuffer_;
    bool drawing_ = false;  // whether the frame has its memory, since the last present
    // What each memory the back buffer was drawn in held when it left it, row by row: its own and
    // the window's buffers, so that a clear there rewrites only what was drawn.
    struct Left {
        const std::uint32_t* values = nullptr;
        std::vector<raster::RowExtent<std::uint32_t>> holds;
    };
    std::array<Left, 4> left_;
    std::size_t nextLeft_ = 0;  // the record replaced next, where none is of the memory left
    PresentedRows presentedRows_;
    std::optional<raster::DepthSurface> depthBuffer_;  // only with an automatic depth buffer
    RenderStates renderStates_;
    Transforms transforms_;
    DWORD fvf_ = 0;
    Stream stream_;
    bool inScene_ = false;
    std::vector<raster::Vertex> vertices_;  // scratch, reused by every draw
    present::Presenter presenter_;
};

}  // namespace d3d9
