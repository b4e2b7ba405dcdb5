/*
 * Turns the platform's calls into recorded state and, at each draw or clear, into work for the CPU
 * raster. Setters only store values; DrawPrimitive checks them against the bound stream, copies
 * the vertices and passes a fresh drawState to the raster. Whatever changes the back buffer's
 * pixels goes through beginDrawing first, which picks the frame's memory once and sets drawing_;
 * Present clears that flag, so the next change picks again. The records in left_ tell a later
 * clear what each memory still holds.
 */
#include "device.h"

#include "back_buffer_surface.h"
#include "vertex_buffer.h"

#include <window_id.h>
#include <window_system.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace d3d9 {

namespace {

D3DMATRIX identityMatrix()
{
    D3DMATRIX matrix{};
    matrix._11 = matrix._22 = matrix._33 = matrix._44 = 1.0f;
    return matrix;
}

// Elements are copied in their stored order, with no transposing, so both matrix types must lay
// out their floats alike.
raster::Matrix toRaster(const D3DMATRIX& matrix)
{
    raster::Matrix result;
    std::memcpy(result.m, matrix.m, sizeof result.m);
    return result;
}

// Indexed by the D3DCULL value less D3DCULL_NONE, so the order must follow the platform's
// enumeration: D3DCULL_CCW is 3, and 3 - 1 = 2 gives CounterClockwise.
constexpr std::array<raster::Cull, 3> cullModes = {raster::Cull::None, raster::Cull::Clockwise,
                                                   raster::Cull::CounterClockwise};
// Indexed by the D3DCMP value less D3DCMP_NEVER, in the platform's order: D3DCMP_LESSEQUAL is 4,
// and 4 - 1 = 3 gives LessEqual.
constexpr std::array<raster::Compare, 8> compareFunctions = {
    raster::Compare::Never,        raster::Compare::Less,    raster::Compare::Equal,
    raster::Compare::LessEqual,    raster::Compare::Greater, raster::Compare::NotEqual,
    raster::Compare::GreaterEqual, raster::Compare::Always};

// How many vertices a draw of `count` primitives reads, or 0 for a type the raster does not draw.
std::size_t verticesRead(D3DPRIMITIVETYPE type, UINT count)
{
    // Four triangles read 12 vertices as a list but 6 as a strip or fan. The count is widened
    // before the arithmetic, so that a 64-bit size_t cannot wrap. A strip of zero primitives would
    // give 2, not 0, which is why DrawPrimitive refuses an empty draw beforehand.
    switch (type) {
    case D3DPT_TRIANGLELIST:
        return std::size_t{count} * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return std::size_t{count} + 2;
    default:
        return 0;
    }
}

// The default stands for triangle lists alone: DrawPrimitive has by then refused the types for
// which verticesRead gives 0.
raster::Primitive toRaster(D3DPRIMITIVETYPE type)
{
    switch (type) {
    case D3DPT_TRIANGLESTRIP:
        return raster::Primitive::TriangleStrip;
    case D3DPT_TRIANGLEFAN:
        return raster::Primitive::TriangleFan;
    default:
        return raster::Primitive::TriangleList;
    }
}

constexpr DWORD coloredVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Three 4-byte floats of position and a 4-byte colour: 12 + 4 = 16.
constexpr UINT coloredVertexSize = 16;

// Draws copy each vertex of the buffer into a raster vertex as it is: position, then colour.
static_assert(sizeof(raster::Vertex) == coloredVertexSize && offsetof(raster::Vertex, x) == 0 &&
              offsetof(raster::Vertex, color) == 12 &&
              std::is_trivially_copyable_v<raster::Vertex>);
constexpr UINT largestBuffer = 64u << 20;  // more is refused as out of memory, not attempted

// Writes each frame's steps to the driver's frame log; nothing when there is no log.
present::FrameListener frameLogger(const DriverSettings& driver)
{
    if (!driver.frameLog)
        return {};
    // The listener keeps a reference, not a copy, so it must be given the device's own driver_,
    // which is declared before presenter_ and so outlives it, and not the setup's, which may go
    // once the constructor returns.
    return [&driver](const present::FrameEvent& frame) { driver.logFrame(frame); };
}

// How often the device's frames may be shown: as created, unless a setting forces immediate.
present::PresentMode presentMode(const DeviceSetup& setup)
{
    return setup.driver.forceImmediate ? present::PresentMode::immediate : setup.presentMode;
}

}  // namespace

// Members are built in the order the class declares them: backBuffer_ must stay ahead of
// presentedRows_, which takes its height, and driver_ ahead of presenter_. The backend and the
// presenter are given the same mode.
Device::Device(IDirect3D9* parent, const DeviceSetup& setup)
    : driver_(setup.driver), backBuffer_(setup.width, setup.height),
      presentedRows_(backBuffer_.height()),
      presenter_(windowing::makePresentBackend(user32::windowId(setup.window), presentMode(setup)),
                 presentMode(setup), frameLogger(driver_))
{
    parent_.share(parent);
    if (setup.depthBuffer)
        depthBuffer_.emplace(setup.width, setup.height);
    for (std::size_t i = 0; i < renderStateRules.size(); ++i)
        renderStates_[i] = renderStateRules[i].initial;
    // Must follow the loop, which would otherwise put back the table's initial value.
    // GetRenderState then reports depth testing as off on a device without a depth buffer.
    if (!depthBuffer_)
        renderStates_[renderStateIndex(D3DRS_ZENABLE)] = D3DZB_FALSE;
    transforms_.world = transforms_.view = transforms_.projection = identityMatrix();
    // A row each for every record of a memory left, now: a frame then never allocates one, not
    // even the first drawn in a memory long after the others (when the window lent no buffer).
    for (Left& left : left_)
        left.holds.reserve(static_cast<std::size_t>(backBuffer_.height()));
}

D3DMATRIX* Device::transformSlot(D3DTRANSFORMSTATETYPE state)
{
    if (state == D3DTS_WORLD)
        return &transforms_.world;
    if (state == D3DTS_VIEW)
        return &transforms_.view;
    if (state == D3DTS_PROJECTION)
        return &transforms_.projection;
    return nullptr;
}

// A value must lie in the range the rule accepts and then in the narrower test of what is drawn;
// the two failures are reported apart. A refused value leaves the old one in place. drawState
// indexes its tables with stored values unchecked, so the rules' drawn ranges and initial values
// must stay within those tables.
HRESULT STDMETHODCALLTYPE Device::SetRenderState(D3DRENDERSTATETYPE State, DWORD Value)
{
    const int index = renderStateIndex(State);
    if (index < 0)
        return reject(InvalidCall::UnknownRenderState);
    const RenderStateRule& rule = renderStateRules[index];
    if (Value < rule.lowest || Value > rule.highest)
        return reject(InvalidCall::BadRenderStateValue);
    if (Value < rule.drawnLowest || Value > rule.drawnHighest)
        return reject(InvalidCall::UndrawnRenderStateValue);
    renderStates_[index] = Value;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue)
{
    if (!pValue)
        return reject(InvalidCall::NullPointer);
    const int index = renderStateIndex(State);
    if (index < 0)
        return reject(InvalidCall::UnknownRenderState);
    *pValue = renderStates_[index];
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetTransform(D3DTRANSFORMSTATETYPE State,
                                               const D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return reject(InvalidCall::NullPointer);
    D3DMATRIX* slot = transformSlot(State);
    if (!slot)
        return reject(InvalidCall::UnknownTransform);
    *slot = *pMatrix;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix)
{
    if (!pMatrix)
        return reject(InvalidCall::NullPointer);
    const D3DMATRIX* slot = transformSlot(State);
    if (!slot)
        return reject(InvalidCall::UnknownTransform);
    *pMatrix = *slot;
    return D3D_OK;
}

// Any format is recorded here; one the raster cannot draw is refused only when DrawPrimitive is
// called.
HRESULT STDMETHODCALLTYPE Device::SetFVF(DWORD FVF)
{
    fvf_ = FVF;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateVertexBuffer(UINT Length, DWORD, DWORD FVF, D3DPOOL Pool,
                                                     IDirect3DVertexBuffer9** ppVertexBuffer,
                                                     HANDLE*)
{
    if (!ppVertexBuffer)
        return reject(InvalidCall::NullPointer);
    *ppVertexBuffer = nullptr;
    // The format only sets a least length, and is not kept with the buffer: 15 bytes are refused
    // for the coloured format but accepted for another.
    if (Length == 0 || (FVF == coloredVertexFvf && Length < coloredVertexSize))
        return reject(InvalidCall::BufferTooShort);
    if (Pool != D3DPOOL_DEFAULT && Pool != D3DPOOL_MANAGED && Pool != D3DPOOL_SYSTEMMEM)
        return reject(InvalidCall::BadPool);
    // Exactly 64 MiB still passes. This refusal does not go through reject, so lastInvalidCall
    // keeps its earlier value.
    if (Length > largestBuffer)
        return D3DERR_OUTOFVIDEOMEMORY;
    *ppVertexBuffer = new VertexBuffer(Length);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetStreamSource(UINT StreamNumber,
                                                  IDirect3DVertexBuffer9* pStreamData,
                                                  UINT OffsetInBytes, UINT Stride)
{
    if (StreamNumber != 0)
        return reject(InvalidCall::BadStream);
    // Only this device's buffers exist, so the downcast is safe for every non-null pointer.
    auto* buffer = static_cast<VertexBuffer*>(pStreamData);
    // DrawPrimitive divides by the stride and reads 16 bytes at each step, so a bound buffer needs
    // a stride of at least 16. A null buffer unbinds the stream, whatever the stride.
    if (buffer && Stride < coloredVertexSize)
        return reject(InvalidCall::StrideTooSmall);
    // The device's own reference keeps the buffer alive after the program releases it. The offset
    // is not checked here but at each draw, against the buffer's size.
    stream_.buffer.share(buffer);
    stream_.offset = OffsetInBytes;
    stream_.stride = Stride;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags,
                                        D3DCOLOR Color, float Z, DWORD)
{
    if (Count > 0 || pRects)
        return reject(InvalidCall::BadClearRects);
    if (Flags == 0 || (Flags & ~DWORD{D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER}) != 0)
        return reject(InvalidCall::BadClearFlags);
    if ((Flags & D3DCLEAR_ZBUFFER) && !depthBuffer_)
        return reject(InvalidCall::NoDepthBuffer);
    // Written as a negated range test so that a NaN depth, which fails both comparisons, is
    // refused too.
    if ((Flags & D3DCLEAR_ZBUFFER) && !(Z >= 0.0f && Z <= 1.0f))
        return reject(InvalidCall::BadClearDepth);

    // The colour is handed to beginDrawing, not applied afterwards, so that a clear that opens the
    // frame need not copy the old pixels. A depth-only clear leaves drawing_ as it is.
    if (Flags & D3DCLEAR_TARGET)
        beginDrawing(Color);
    if (Flags & D3DCLEAR_ZBUFFER)
        depthBuffer_->clear(Z);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::BeginScene()
{
    if (inScene_)
        return reject(InvalidCall::AlreadyInScene);
    inScene_ = true;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::EndScene()
{
    if (!inScene_)
        return reject(InvalidCall::NotInScene);
    inScene_ = false;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                                                UINT PrimitiveCount)
{
    if (!inScene_)
        return reject(InvalidCall::NotInScene);
    // Must come before verticesRead, whose 0 is taken to mean an unsupported type.
    if (PrimitiveCount == 0)
        return reject(InvalidCall::NoPrimitives);
    const std::size_t count = verticesRead(PrimitiveType, PrimitiveCount);
    if (count == 0)
        return reject(InvalidCall::UnsupportedPrimitive);
    if (fvf_ != coloredVertexFvf)
        return reject(InvalidCall::UnsupportedVertexFormat);
    if (!stream_.buffer)
        return reject(InvalidCall::NoStreamSource);
    const std::span<const std::byte> bytes = stream_.buffer->bytes();
    const std::size_t first = stream_.offset + std::size_t{StartVertex} * stream_.stride;
    // The first test keeps the unsigned subtraction from wrapping, and dividing avoids a product
    // that could overflow. With 96 bytes, stride 16 and StartVertex 3, first is 48 and 48 / 16 = 3
    // vertices remain: one listed triangle fits, two are refused.
    if (first > bytes.size() || (bytes.size() - first) / stream_.stride < count)
        return reject(InvalidCall::DrawPastStream);

    // Called only once every check has passed, so a refused draw neither takes a buffer nor starts
    // a frame.
    beginDrawing();
    vertices_.resize(count);
    // Vertices are packed together here, since the stream's stride may exceed 16 and its offset
    // need not be aligned for a raster::Vertex.
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&vertices_[i], bytes.data() + first + i * stream_.stride,
                    sizeof(raster::Vertex));
    raster::draw(drawState(), toRaster(PrimitiveType), vertices_, PrimitiveCount, backBuffer_,
                 depthBuffer_ ? &*depthBuffer_ : nullptr);
    return D3D_OK;
}

// Derives what the raster needs from the recorded states and transforms.
raster::DrawState Device::drawState() const
{
    const auto state = [this](D3DRENDERSTATETYPE type) {
        return renderStates_[renderStateIndex(type)];
    };
    raster::DrawState draw;
    draw.world = toRaster(transforms_.world);
    draw.view = toRaster(transforms_.view);
    draw.projection = toRaster(transforms_.projection);
    draw.lighting = state(D3DRS_LIGHTING) != FALSE;
    draw.cull = cullModes[state(D3DRS_CULLMODE) - D3DCULL_NONE];
    draw.shade =
        state(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? raster::Shade::Flat : raster::Shade::Gouraud;
    // A program may switch D3DRS_ZENABLE on without a depth buffer; the test then stays off.
    draw.depthTest = depthBuffer_ && state(D3DRS_ZENABLE) != D3DZB_FALSE;
    draw.depthWrite = state(D3DRS_ZWRITEENABLE) != FALSE;
    draw.depthCompare = compareFunctions[state(D3DRS_ZFUNC) - D3DCMP_NEVER];
    return draw;
}

// Also works when nothing was drawn since the last present: beginDrawing then carries the previous
// frame into the memory chosen for this one.
HRESULT STDMETHODCALLTYPE Device::Present(const RECT* pSourceRect, const RECT* pDestRect,
                                          HWND hDestWindowOverride, const RGNDATA* pDirtyRegion)
{
    if (inScene_)
        return reject(InvalidCall::PresentInScene);
    if (pSourceRect || pDestRect || hDestWindowOverride || pDirtyRegion)
        return reject(InvalidCall::BadPresentArgument);
    // A frame is shown as soon as it is drawn; the program is then held until the next frame may
    // be shown. The window shows a buffer the frame was drawn in as it is: rows not drawn since
    // the clear take it first.
    beginDrawing();
    const present::Image image{backBuffer_.storage(), backBuffer_.width(), backBuffer_.height(),
                               backBuffer_.width(), presentedRows_.update(backBuffer_)};
    if (!backBuffer_.inOwnMemory())
        backBuffer_.settled();
    // Reset before the outcome is known, so the next change starts a new frame even if this one
    // could not be shown.
    drawing_ = false;
    const bool shown = presenter_.present(image);
    // Called whether or not the frame was shown; a failure is reported only afterwards.
    presenter_.waitForNextFrame();
    return shown ? D3D_OK : reject(InvalidCall::FrameNotShown);
}

// Runs in full once a frame; later calls return early, clearing in place if asked. Say the last
// frame lies in a lent buffer A and no clear is given: A is recorded, its pixels move to the
// device's own memory, and if B is lent next, the own memory is recorded and the pixels move on to
// B. With a clear, A is recorded and B is cleared directly.
void Device::beginDrawing(std::optional<D3DCOLOR> clear)
{
    if (drawing_) {
        if (clear)
            backBuffer_.clear(*clear);
        return;
    }
    drawing_ = true;
    // The buffer lent last may go when the next is taken: the frame in it moves home first,
    // unless a clear makes it moot. Each memory left is remembered as it was left.
    if (!clear && !backBuffer_.inOwnMemory()) {
        keepWhatIsLeft();
        backBuffer_.moveTo(nullptr);
    }
    const std::optional<present::DrawBuffer> lent =
        presenter_.takeBuffer(backBuffer_.width(), backBuffer_.height());
    std::uint32_t* values = lent ? lent->pixels.data() : nullptr;
    // A null pointer stands for the device's own memory, so it is resolved before comparing. The
    // buffer being left may already be gone, but keepWhatIsLeft needs only its address and the
    // surface's row record.
    if ((values ? values : backBuffer_.ownMemory()) != backBuffer_.storage().data())
        keepWhatIsLeft();
    // The device's own memory has no age, so 1 is passed: any value but 0 lets heldIn use the
    // record.
    if (clear)
        backBuffer_.clearInto(values, heldIn(values, lent ? lent->age : 1), *clear);
    else
        backBuffer_.moveTo(values);
}

// Keeps one record per address, updating it in place when the address is known. Otherwise the four
// records are replaced in turn: after index 3, (3 + 1) % 4 = 0 comes next. A replaced record only
// means heldIn finds nothing for that memory.
void Device::keepWhatIsLeft()
{
    const std::uint32_t* values = backBuffer_.storage().data();
    auto found = std::ranges::find(left_, values, &Left::values);
    if (found == left_.end()) {
        found = left_.begin() + static_cast<std::ptrdiff_t>(nextLeft_);
        nextLeft_ = (nextLeft_ + 1) % left_.size();
    }
    found->values = values;
    found->holds.assign(backBuffer_.holds().begin(), backBuffer_.holds().end());
}

// The span points into left_, so it must be used before keepWhatIsLeft next rewrites that record.
std::span<const raster::RowExtent<std::uint32_t>> Device::heldIn(const std::uint32_t* values,
                                                                 int age) const
{
    if (!values)
        values = backBuffer_.ownMemory();
    const auto found = std::ranges::find(left_, values, &Left::values);
    // A matching address is not enough: a new buffer may reuse the address of an old one, and age
    // 0 then rules the old record out.
    if (age == 0 || found == left_.end())
        return {};
    return found->holds;
}

// LockRect comes here for locks that may write. No clear is passed, so the pixels already there
// are kept.
raster::ColorSurface& Device::backBufferToWrite()
{
    beginDrawing();
    return backBuffer_;
}

// Each successful call makes a new surface whose first reference belongs to the caller. The
// surface holds a reference to the device but the device keeps none to it, so they form no cycle.
HRESULT STDMETHODCALLTYPE Device::GetBackBuffer(UINT iSwapChain, UINT iBackBuffer,
                                                D3DBACKBUFFER_TYPE Type,
                                                IDirect3DSurface9** ppBackBuffer)
{
    if (!ppBackBuffer)
        return reject(InvalidCall::NullPointer);
    *ppBackBuffer = nullptr;
    if (iSwapChain != 0 || iBackBuffer != 0 || Type != D3DBACKBUFFER_TYPE_MONO)
        return reject(InvalidCall::BadBackBuffer);
    *ppBackBuffer = new BackBufferSurface(*this);
    return D3D_OK;
}

}  // namespace d3d9
