// Fuzzes the Direct3D 9 device through its interface: arbitrary sequences of calls with arbitrary
// arguments on a real device in a headless window. Every call must answer D3D_OK or
// D3DERR_INVALIDCALL (creating a buffer may also run out of memory); a failed call must leave the
// render states, the transforms and the back buffer as they were; an accepted Set must read back,
// and an accepted depth clear must have asked for a depth from 0 to 1 (never a NaN or an infinity).
// Everything is released at the end of each input, so LeakSanitizer sees whatever is not.
#include "fuzz_support.h"

#include <d3d9.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

namespace {

using fuzz::require;

HWND window = nullptr;

constexpr DWORD coloredVertexFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

constexpr std::array<D3DRENDERSTATETYPE, 7> knownStates = {
    D3DRS_ZENABLE,  D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE,
    D3DRS_CULLMODE, D3DRS_ZFUNC,    D3DRS_LIGHTING};
constexpr std::array<D3DTRANSFORMSTATETYPE, 3> knownTransforms = {D3DTS_WORLD, D3DTS_VIEW,
                                                                  D3DTS_PROJECTION};
constexpr std::array<D3DPOOL, 4> pools = {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM,
                                          D3DPOOL_SCRATCH};
constexpr std::array<D3DPRIMITIVETYPE, 6> primitiveTypes = {D3DPT_POINTLIST,     D3DPT_LINELIST,
                                                            D3DPT_LINESTRIP,     D3DPT_TRIANGLELIST,
                                                            D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLEFAN};

// Everything a rejected call must leave as it was: the render states, the transforms (compared as
// bytes, so that NaNs compare) and the back buffer's pixels.
struct Observed {
    std::array<DWORD, knownStates.size()> states{};
    std::array<D3DMATRIX, knownTransforms.size()> transforms{};
    std::size_t backBufferHash = 0;

    bool operator==(const Observed& other) const
    {
        return states == other.states && backBufferHash == other.backBufferHash &&
               std::memcmp(transforms.data(), other.transforms.data(), sizeof transforms) == 0;
    }
};

// A hash of the locked back buffer's rows. The library's hash is not instrumented, so the fuzzer
// spends its time on the device rather than on this loop.
std::size_t hashBackBuffer(IDirect3DDevice9* device, int width, int height)
{
    IDirect3DSurface9* surface = nullptr;
    require(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface) == D3D_OK,
            "the back buffer exists");
    D3DLOCKED_RECT locked{};
    require(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK, "a new surface locks");
    std::size_t hash = 0;
    for (int y = 0; y < height; ++y) {
        const char* row =
            static_cast<const char*>(locked.pBits) + static_cast<std::ptrdiff_t>(y) * locked.Pitch;
        hash = hash * 31 + std::hash<std::string_view>{}(
                               std::string_view(row, static_cast<std::size_t>(width) * 4));
    }
    surface->UnlockRect();
    surface->Release();
    return hash;
}

// A device on the headless window with its own Direct3D object and a small table of vertex
// buffers; all released when it goes.
struct Session {
    struct Buffer {
        IDirect3DVertexBuffer9* object = nullptr;
        UINT length = 0;
    };

    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    int width = 0;
    int height = 0;
    std::array<Buffer, 4> buffers{};

    explicit Session(FuzzedDataProvider& input);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Observed observe() const;
};

// Mostly a small back buffer, sometimes a single long row or column.
std::pair<int, int> backBufferSize(FuzzedDataProvider& input)
{
    static constexpr std::array<std::pair<int, int>, 2> odd = {{{1, 4096}, {4096, 1}}};
    if (input.ConsumeIntegralInRange(0, 15) == 0)
        return input.PickValueInArray(odd);
    return {input.ConsumeIntegralInRange(1, 64), input.ConsumeIntegralInRange(1, 64)};
}

Session::Session(FuzzedDataProvider& input)
{
    std::tie(width, height) = backBufferSize(input);
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = static_cast<UINT>(width);
    params.BackBufferHeight = static_cast<UINT>(height);
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = input.ConsumeBool();
    params.AutoDepthStencilFormat = D3DFMT_D16;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    require(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device) == D3D_OK,
            "a device is made on the headless window");
}

Session::~Session()
{
    for (Buffer& buffer : buffers)
        if (buffer.object)
            buffer.object->Release();
    device->Release();
    direct3d->Release();
}

Observed Session::observe() const
{
    Observed seen;
    for (std::size_t i = 0; i < knownStates.size(); ++i)
        require(device->GetRenderState(knownStates[i], &seen.states[i]) == D3D_OK,
                "a known state reads");
    for (std::size_t i = 0; i < knownTransforms.size(); ++i)
        require(device->GetTransform(knownTransforms[i], &seen.transforms[i]) == D3D_OK,
                "a known transform reads");
    seen.backBufferHash = hashBackBuffer(device, width, height);
    return seen;
}

// Makes a call and checks its answer: D3D_OK or D3DERR_INVALIDCALL, or D3DERR_OUTOFVIDEOMEMORY
// where allowed. For the calls the input picks, what the device shows is observed before and
// after, and a failed call must have changed nothing. Observing locks the back buffer, which gives
// every row its pending clear, so the other calls let lazily cleared rows reach draws and Present.
template <typename Call>
HRESULT checked(const Session& session, FuzzedDataProvider& input, Call call,
                bool mayRunOutOfMemory = false)
{
    const std::optional<Observed> before =
        input.ConsumeBool() ? std::optional<Observed>(session.observe()) : std::nullopt;
    const HRESULT hr = call();
    require(hr == D3D_OK || hr == D3DERR_INVALIDCALL ||
                (mayRunOutOfMemory && hr == D3DERR_OUTOFVIDEOMEMORY),
            "a call answers D3D_OK or D3DERR_INVALIDCALL");
    if (FAILED(hr) && before)
        require(session.observe() == *before, "a failed call changes nothing");
    return hr;
}

// Mostly one of the values the device knows, sometimes any other value of the enum type: any value
// that fits the smallest bit-field holding the known ones. Values beyond that are not values of
// the type at all in C++ (the sanitizer traps their loads), so callers cannot pass them.
template <typename T, std::size_t N>
T mostly(FuzzedDataProvider& input, const std::array<T, N>& known)
{
    if (input.ConsumeIntegralInRange(0, 7) != 0)
        return input.PickValueInArray(known);
    const auto largest = static_cast<std::uint32_t>(*std::max_element(known.begin(), known.end()));
    return static_cast<T>(
        input.ConsumeIntegralInRange<std::uint32_t>(0, std::bit_ceil(largest + 1) - 1));
}

// A small number mostly, any 32-bit number sometimes.
UINT smallOrAny(FuzzedDataProvider& input, UINT small)
{
    return input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<UINT>()
                                                   : input.ConsumeIntegralInRange<UINT>(0, small);
}

void setRenderState(Session& s, FuzzedDataProvider& input)
{
    const auto state = mostly(input, knownStates);
    const DWORD value = smallOrAny(input, 9);
    if (checked(s, input, [&] { return s.device->SetRenderState(state, value); }) == D3D_OK) {
        DWORD read = 0;
        require(s.device->GetRenderState(state, &read) == D3D_OK && read == value,
                "an accepted state reads back");
    }
}

void getRenderState(Session& s, FuzzedDataProvider& input)
{
    const auto state = mostly(input, knownStates);
    DWORD value = 0;
    DWORD* const target = input.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &value;
    checked(s, input, [&] { return s.device->GetRenderState(state, target); });
}

void setTransform(Session& s, FuzzedDataProvider& input)
{
    const auto state = mostly(input, knownTransforms);
    D3DMATRIX matrix{};
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = fuzz::awkwardFloat(input);
    const D3DMATRIX* const source = input.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &matrix;
    if (checked(s, input, [&] { return s.device->SetTransform(state, source); }) == D3D_OK) {
        D3DMATRIX read{};
        require(s.device->GetTransform(state, &read) == D3D_OK &&
                    std::memcmp(&read, &matrix, sizeof read) == 0,
                "an accepted transform reads back");
    }
}

void getTransform(Session& s, FuzzedDataProvider& input)
{
    const auto state = mostly(input, knownTransforms);
    D3DMATRIX matrix{};
    D3DMATRIX* const target = input.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : &matrix;
    checked(s, input, [&] { return s.device->GetTransform(state, target); });
}

void setFvf(Session& s, FuzzedDataProvider& input)
{
    const DWORD fvf = input.ConsumeBool() ? coloredVertexFvf : input.ConsumeIntegral<DWORD>();
    checked(s, input, [&] { return s.device->SetFVF(fvf); });
}

// Replaces a buffer of the table by a new one; huge lengths must be refused without being tried.
void createVertexBuffer(Session& s, FuzzedDataProvider& input)
{
    Session::Buffer& slot =
        s.buffers[input.ConsumeIntegralInRange<std::size_t>(0, s.buffers.size() - 1)];
    const UINT length = smallOrAny(input, 1024);
    const DWORD usage = input.ConsumeIntegral<DWORD>();
    const DWORD fvf = input.ConsumeBool() ? coloredVertexFvf : input.ConsumeIntegral<DWORD>();
    const D3DPOOL pool = mostly(input, pools);
    const bool noPointer = input.ConsumeIntegralInRange(0, 15) == 0;
    IDirect3DVertexBuffer9* made = nullptr;
    const HRESULT hr = checked(
        s, input,
        [&] {
            return s.device->CreateVertexBuffer(length, usage, fvf, pool,
                                                noPointer ? nullptr : &made, nullptr);
        },
        true);
    require((hr == D3D_OK) == (made != nullptr),
            "a buffer comes back exactly when the call succeeds");
    if (hr != D3D_OK)
        return;
    if (slot.object)
        slot.object->Release();
    slot = {made, length};
}

// Locks part of a buffer and writes vertices into what the lock handed out, maybe unlocking again.
void lockAndWrite(Session& s, FuzzedDataProvider& input)
{
    const Session::Buffer& slot =
        s.buffers[input.ConsumeIntegralInRange<std::size_t>(0, s.buffers.size() - 1)];
    if (!slot.object)
        return;
    const UINT offset = smallOrAny(input, slot.length);
    const UINT size = smallOrAny(input, slot.length);
    void* bytes = nullptr;
    if (checked(s, input, [&] { return slot.object->Lock(offset, size, &bytes, 0); }) != D3D_OK)
        return;
    const std::size_t locked = size == 0 ? slot.length - offset : size;
    auto* out = static_cast<unsigned char*>(bytes);
    if (locked > 0)
        out[locked - 1] = 0;  // the whole range handed out must be the buffer's
    for (std::size_t at = 0; at + 16 <= locked && input.ConsumeIntegralInRange(0, 15) != 0;
         at += 16) {
        const std::array<float, 3> position = {fuzz::awkwardFloat(input), fuzz::awkwardFloat(input),
                                               fuzz::awkwardFloat(input)};
        const DWORD color = input.ConsumeIntegral<DWORD>();
        std::memcpy(out + at, position.data(), sizeof position);
        std::memcpy(out + at + 12, &color, sizeof color);
    }
    if (input.ConsumeBool())
        checked(s, input, [&] { return slot.object->Unlock(); });
}

void unlock(Session& s, FuzzedDataProvider& input)
{
    const Session::Buffer& slot =
        s.buffers[input.ConsumeIntegralInRange<std::size_t>(0, s.buffers.size() - 1)];
    if (slot.object)
        checked(s, input, [&] { return slot.object->Unlock(); });
}

// Drops the table's reference; the device keeps the buffer alive while it is the stream source.
void releaseBuffer(Session& s, FuzzedDataProvider& input)
{
    Session::Buffer& slot =
        s.buffers[input.ConsumeIntegralInRange<std::size_t>(0, s.buffers.size() - 1)];
    if (slot.object)
        slot.object->Release();
    slot = {};
}

void setStreamSource(Session& s, FuzzedDataProvider& input)
{
    const UINT stream = input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<UINT>() : 0;
    IDirect3DVertexBuffer9* const buffer =
        s.buffers[input.ConsumeIntegralInRange<std::size_t>(0, s.buffers.size() - 1)].object;
    const UINT offset = smallOrAny(input, 64);
    const UINT stride = input.ConsumeBool() ? 16 : smallOrAny(input, 64);
    checked(s, input, [&] { return s.device->SetStreamSource(stream, buffer, offset, stride); });
}

void clear(Session& s, FuzzedDataProvider& input)
{
    D3DRECT rect{0, 0, 1, 1};
    const DWORD count = smallOrAny(input, 1);
    const D3DRECT* const rects = input.ConsumeIntegralInRange(0, 7) == 0 ? &rect : nullptr;
    const DWORD flags = smallOrAny(input, 7);
    const D3DCOLOR color = input.ConsumeIntegral<D3DCOLOR>();
    const float z = fuzz::awkwardFloat(input);
    const DWORD stencil = input.ConsumeIntegral<DWORD>();
    const HRESULT hr =
        checked(s, input, [&] { return s.device->Clear(count, rects, flags, color, z, stencil); });
    require(hr != D3D_OK || !(flags & D3DCLEAR_ZBUFFER) || (z >= 0.0f && z <= 1.0f),
            "an accepted depth clear has a depth from 0 to 1");
}

void drawPrimitive(Session& s, FuzzedDataProvider& input)
{
    const D3DPRIMITIVETYPE type = mostly(input, primitiveTypes);
    const UINT start = smallOrAny(input, 16);
    const UINT count = smallOrAny(input, 32);
    checked(s, input, [&] { return s.device->DrawPrimitive(type, start, count); });
}

void present(Session& s, FuzzedDataProvider& input)
{
    RECT rect{0, 0, 1, 1};
    const bool odd = input.ConsumeIntegralInRange(0, 7) == 0;
    const RECT* const source = odd && input.ConsumeBool() ? &rect : nullptr;
    const HWND override = odd && input.ConsumeBool() ? window : nullptr;
    checked(s, input, [&] { return s.device->Present(source, nullptr, override, nullptr); });
}

// Gets the back buffer, locks a rectangle of it, writes into every row of the rectangle, and
// unlocks (or not, or twice) before releasing it.
void writeBackBuffer(Session& s, FuzzedDataProvider& input)
{
    const UINT swapChain = input.ConsumeIntegralInRange(0, 15) == 0 ? 1 : 0;
    const UINT backBuffer = input.ConsumeIntegralInRange(0, 15) == 0 ? 1 : 0;
    IDirect3DSurface9* surface = nullptr;
    const auto get = [&] {
        return s.device->GetBackBuffer(swapChain, backBuffer, D3DBACKBUFFER_TYPE_MONO, &surface);
    };
    if (checked(s, input, get) != D3D_OK)
        return;
    const auto coordinate = [&](int extent) {
        return input.ConsumeIntegralInRange(-1, extent + 1);
    };
    RECT rect{coordinate(s.width), coordinate(s.height), coordinate(s.width), coordinate(s.height)};
    const RECT* const area = input.ConsumeBool() ? &rect : nullptr;
    const RECT whole{0, 0, s.width, s.height};
    D3DLOCKED_RECT locked{};
    if (checked(s, input, [&] { return surface->LockRect(&locked, area, 0); }) == D3D_OK) {
        const RECT& r = area ? *area : whole;
        const DWORD color = input.ConsumeIntegral<DWORD>();
        for (LONG y = 0; y < r.bottom - r.top; ++y) {
            auto* row = reinterpret_cast<DWORD*>(static_cast<unsigned char*>(locked.pBits) +
                                                 y * locked.Pitch);
            std::fill(row, row + (r.right - r.left), color);
        }
        for (int unlocks = input.ConsumeIntegralInRange(0, 2); unlocks > 0; --unlocks)
            checked(s, input, [&] { return surface->UnlockRect(); });
    }
    surface->Release();
}

void beginScene(Session& s, FuzzedDataProvider& input)
{
    checked(s, input, [&] { return s.device->BeginScene(); });
}

void endScene(Session& s, FuzzedDataProvider& input)
{
    checked(s, input, [&] { return s.device->EndScene(); });
}

// Puts the device where a draw succeeds, as the viewer's frame does: the vertex format, a triangle
// fan over the whole target in the table's first buffer as the stream, lighting off and a scene
// begun. The fuzzer then spends its time on draws and what they meet, not on finding this sequence.
void prepareToDraw(Session& s)
{
    struct Vertex {
        float x, y, z;
        DWORD color;
    };
    constexpr std::array<Vertex, 6> fan = {{{-2, -2, 0.5f, 0xFF0000},
                                            {-2, 2, 0.5f, 0x00FF00},
                                            {2, 2, 0.5f, 0x0000FF},
                                            {2, -2, 0.5f, 0xFF0000},
                                            {0, -3, 0.2f, 0x00FF00},
                                            {0, 3, 0.8f, 0x0000FF}}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    require(s.device->CreateVertexBuffer(sizeof fan, 0, coloredVertexFvf, D3DPOOL_MANAGED, &buffer,
                                         nullptr) == D3D_OK,
            "a small buffer is made");
    void* bytes = nullptr;
    require(buffer->Lock(0, 0, &bytes, 0) == D3D_OK, "a new buffer locks");
    std::memcpy(bytes, fan.data(), sizeof fan);
    buffer->Unlock();
    s.buffers[0] = {buffer, sizeof fan};
    const bool ready = s.device->SetFVF(coloredVertexFvf) == D3D_OK &&
                       s.device->SetStreamSource(0, buffer, 0, 16) == D3D_OK &&
                       s.device->SetRenderState(D3DRS_LIGHTING, FALSE) == D3D_OK &&
                       s.device->BeginScene() == D3D_OK;
    require(ready, "the device takes the viewer's frame set-up");
}

// The calls to pick from; drawing comes twice, as it is where most of the device's work is.
using Operation = void (*)(Session&, FuzzedDataProvider&);
constexpr std::array<Operation, 17> operations = {
    setRenderState, getRenderState,     setTransform,  getTransform,
    setFvf,         createVertexBuffer, lockAndWrite,  unlock,
    releaseBuffer,  setStreamSource,    clear,         beginScene,
    endScene,       drawPrimitive,      drawPrimitive, present,
    writeBackBuffer};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::useHeadlessDisplay();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"FuzzDeviceWindow";
    require(RegisterClassExW(&wc) != 0, "the window class registers");
    // A small window, so that presenting stretches onto a small surface.
    window = CreateWindowExW(0, wc.lpszClassName, L"fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             nullptr, nullptr, nullptr, nullptr);
    require(window != nullptr, "the headless window opens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Session session(input);
    if (input.ConsumeBool())
        prepareToDraw(session);
    for (int calls = 0; calls < 64 && input.remaining_bytes() > 0; ++calls)
        input.PickValueInArray(operations)(session, input);
    return 0;
}
