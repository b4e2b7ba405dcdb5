// The Direct3D 9 stand-in through its own interfaces: device creation, the initial render states,
// which reason each rejected call gets (and that it changes nothing), reference counting, and
// pixels drawn by the device read back through the back buffer.
#include "back_buffer.h"
#include "com_object.h"

#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using d3d9::InvalidCall;

// The cast down to the implementation's base class is unchecked, so the object must come from this
// Direct3D implementation. The reason is the last one recorded on that very object: ask the device
// about device calls and the buffer about Lock and Unlock.
template <typename Interface>
InvalidCall reasonOf(Interface* object)
{
    return static_cast<d3d9::ComObject<Interface>*>(object)->lastInvalidCall();
}

// Three floats and a colour make 16 bytes. The cases below lean on that size: a stride of 12, a
// buffer of 15 bytes and a triangle of 48 bytes all follow from it.
struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

// Must describe the same fields as Vertex, position first and then colour, since the device reads
// the buffer's bytes by this format.
constexpr DWORD vertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// Comparisons with NaN are false, so a range check that only asks whether a depth is below 0 or
// above 1 would let it through. That is why NaN has clear cases of its own.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// The back buffer is far smaller than the 200x150 window, which keeps a check of each pixel down
// to 48 comparisons.
D3DPRESENT_PARAMETERS presentParameters(HWND window)
{
    return windowedParameters(window, 8, 6);
}

// Gives each test its own window, Direct3D object and device. A test may replace `device`, or
// release it and set it to null, as long as the member ends up null or holding one reference for
// TearDown() to release.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"DeviceTestClass";
        RegisterClassExW(&wc);  // fails harmlessly when an earlier test registered it
        window = CreateWindowExW(0, L"DeviceTestClass", L"device test", WS_OVERLAPPEDWINDOW, 0, 0,
                                 200, 150, NULL, NULL, NULL, NULL);
        // A failed assertion here skips the test's body, but googletest still runs TearDown(),
        // which is why that checks its pointers for null.
        ASSERT_NE(window, nullptr);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
        device = makeDevice(presentParameters(window));
        ASSERT_NE(device, nullptr);
    }

    // The parameters are taken by value because CreateDevice() gets a pointer it may write
    // through; the caller's set stays as it was.
    IDirect3DDevice9* makeDevice(D3DPRESENT_PARAMETERS params)
    {
        IDirect3DDevice9* made = nullptr;
        // An expectation rather than an assertion, because googletest's fatal assertions can only
        // stand in functions that return void. On failure the caller may get null, which SetUp()
        // asserts against.
        EXPECT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                         D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &made),
                  D3D_OK);
        return made;
    }

    void TearDown() override
    {
        // Null after ObjectsLiveWhileAnythingHoldsThem, which gives up the device itself.
        if (device)
            device->Release();
        if (direct3d)
            direct3d->Release();
        // In the test that has already destroyed its window this call merely fails, and its result
        // is ignored.
        DestroyWindow(window);
    }

    // A managed buffer holding the given vertices.
    IDirect3DVertexBuffer9* makeBuffer(const std::vector<Vertex>& vertices)
    {
        // The caller owns the one reference returned and must release it.
        IDirect3DVertexBuffer9* buffer = nullptr;
        const UINT length = static_cast<UINT>(vertices.size() * sizeof(Vertex));
        EXPECT_EQ(
            device->CreateVertexBuffer(length, 0, vertexFormat, D3DPOOL_MANAGED, &buffer, NULL),
            D3D_OK);
        void* bytes = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        EXPECT_EQ(buffer->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memcpy(bytes, vertices.data(), length);
        buffer->Unlock();
        return buffer;
    }

    // The back buffer's pixels, 0x00RRGGBB.
    std::vector<std::uint32_t> readBack()
    {
        // A failed read shows up as a wrong pixel count. Without this check, the loops over the
        // result would pass on an empty list without comparing anything.
        const PixelImage image = readBackBuffer(device, 8, 6);
        EXPECT_EQ(image.pixels.size(), 8u * 6u) << "the back buffer could not be read";
        return image.pixels;
    }

    HWND window = nullptr;
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

// A triangle covering the whole 8x6 target with identity transforms.
const std::vector<Vertex> fullScreen = {
    {-1, 3, 0.5f, 0x00FF0000}, {3, -1, 0.5f, 0x00FF0000}, {-1, -1, 0.5f, 0x00FF0000}};

// Each case starts from arguments that work, as SetUp() has shown, and spoils one of them, so the
// reason found can be traced to that change.
TEST_F(DeviceTest, CreateDeviceRejectsWhatItCannotMake)
{
    // `change` gets all four arguments by reference; the lambdas name just the one they alter and
    // leave the rest as `auto&`.
    struct Case {
        std::string name;
        std::function<void(D3DPRESENT_PARAMETERS&, UINT&, D3DDEVTYPE&, DWORD&)> change;
        InvalidCall reason;
    };
    // The two flag cases sit on either side of the rule of exactly one vertex processing flag:
    // assigning 0 leaves none, while `|=` adds the hardware flag to the software one already set.
    // The huge back buffer is 1,048,576 pixels wide.
    const std::vector<Case> cases = {
        {"second adapter", [](auto&, UINT& adapter, auto&, auto&) { adapter = 1; },
         InvalidCall::BadAdapter},
        {"reference device", [](auto&, auto&, D3DDEVTYPE& type, auto&) { type = D3DDEVTYPE_REF; },
         InvalidCall::BadAdapter},
        {"no vertex processing", [](auto&, auto&, auto&, DWORD& flags) { flags = 0; },
         InvalidCall::BadBehaviorFlags},
        {"two vertex processings",
         [](auto&, auto&, auto&, DWORD& flags) { flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING; },
         InvalidCall::BadBehaviorFlags},
        {"full screen", [](D3DPRESENT_PARAMETERS& p, auto&, auto&, auto&) { p.Windowed = FALSE; },
         InvalidCall::BadPresentParameters},
        {"24-bit depth",
         [](D3DPRESENT_PARAMETERS& p, auto&, auto&, auto&) {
             p.AutoDepthStencilFormat = D3DFMT_D24S8;
         },
         InvalidCall::BadPresentParameters},
        {"odd interval",
         [](D3DPRESENT_PARAMETERS& p, auto&, auto&, auto&) { p.PresentationInterval = 7; },
         InvalidCall::BadPresentParameters},
        {"huge back buffer",
         [](D3DPRESENT_PARAMETERS& p, auto&, auto&, auto&) { p.BackBufferWidth = 1u << 20; },
         InvalidCall::BadPresentParameters},
        {"no window",
         [](D3DPRESENT_PARAMETERS& p, auto&, auto&, auto&) {
             // A handle that names no window. The focus window passed to CreateDevice() stays the
             // real one, so it is the device window that gets refused.
             p.hDeviceWindow = reinterpret_cast<HWND>(8);
         },
         InvalidCall::DeviceWindowGone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3DPRESENT_PARAMETERS params = presentParameters(window);
        UINT adapter = D3DADAPTER_DEFAULT;
        D3DDEVTYPE type = D3DDEVTYPE_HAL;
        DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        c.change(params, adapter, type, flags);
        // Starts as a non-null value that is never dereferenced, so the check for nullptr proves
        // that the failing call cleared the pointer.
        IDirect3DDevice9* made = reinterpret_cast<IDirect3DDevice9*>(1);
        EXPECT_EQ(direct3d->CreateDevice(adapter, type, window, flags, &params, &made),
                  D3DERR_INVALIDCALL);
        EXPECT_EQ(made, nullptr);
        // No device was made, so the reason is recorded on the Direct3D object.
        EXPECT_EQ(reasonOf(direct3d), c.reason);
    }
    // A version number other than D3D_SDK_VERSION yields no object at all.
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
}

TEST_F(DeviceTest, StartsWithThePlatformDefaultRenderStates)
{
    // The Z-buffer state starts as D3DZB_TRUE only on a device made with an automatic depth
    // buffer, so this entry depends on the parameters the fixture uses.
    const std::pair<D3DRENDERSTATETYPE, DWORD> defaults[] = {{D3DRS_ZENABLE, D3DZB_TRUE},
                                                             {D3DRS_FILLMODE, D3DFILL_SOLID},
                                                             {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
                                                             {D3DRS_CULLMODE, D3DCULL_CCW},
                                                             {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                                                             {D3DRS_ZWRITEENABLE, TRUE},
                                                             {D3DRS_LIGHTING, TRUE}};
    for (const auto& [state, value] : defaults) {
        // A value that none of the states expects, so a call that reports success without writing
        // anything is caught.
        DWORD actual = 0xDEAD;
        EXPECT_EQ(device->GetRenderState(state, &actual), D3D_OK);
        EXPECT_EQ(actual, value) << "state " << state;
    }
}

// Opens a scene ready to draw the buffer with the program's vertex format.
void readyToDraw(IDirect3DDevice9* device, IDirect3DVertexBuffer9* buffer)
{
    // Leaves the scene open: the caller ends it. Results are not checked here, so a failure in
    // these steps shows in the draw that follows.
    device->BeginScene();
    device->SetFVF(vertexFormat);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
}

// Besides the reason, each case checks that the refused call left the cull mode and the picture
// alone. A new case must make just its last call fail, since only that call's result is returned
// and the reason read is the latest one.
TEST_F(DeviceTest, EachInvalidCallGetsItsReasonAndChangesNothing)
{
    using Call = std::function<HRESULT(IDirect3DDevice9*, IDirect3DVertexBuffer9*)>;
    struct Case {
        std::string name;
        Call call;
        InvalidCall reason;
    };
    const std::vector<Case> cases = {
        {"unknown render state",
         [](auto d, auto) { return d->SetRenderState(D3DRENDERSTATETYPE(1000), 0); },
         InvalidCall::UnknownRenderState},
        {"cull mode 4", [](auto d, auto) { return d->SetRenderState(D3DRS_CULLMODE, 4); },
         InvalidCall::BadRenderStateValue},
        {"wireframe fill",
         [](auto d, auto) { return d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME); },
         InvalidCall::UndrawnRenderStateValue},
        {"point fill",
         [](auto d, auto) { return d->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT); },
         InvalidCall::UndrawnRenderStateValue},
        {"Phong shading",
         [](auto d, auto) { return d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_PHONG); },
         InvalidCall::UndrawnRenderStateValue},
        {"w-buffer", [](auto d, auto) { return d->SetRenderState(D3DRS_ZENABLE, D3DZB_USEW); },
         InvalidCall::UndrawnRenderStateValue},
        {"null matrix", [](auto d, auto) { return d->SetTransform(D3DTS_VIEW, nullptr); },
         InvalidCall::NullPointer},
        {"texture transform",
         [](auto d, auto) {
             // A valid matrix, so that the refusal can only concern the transform it is meant for.
             D3DMATRIX m{};
             return d->SetTransform(D3DTS_TEXTURE0, &m);
         },
         InvalidCall::UnknownTransform},
        {"draw outside a scene",
         [](auto d, auto b) {
             readyToDraw(d, b);
             // Everything else a draw needs is in place; ending the scene removes the one
             // condition under test.
             d->EndScene();
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         },
         InvalidCall::NotInScene},
        {"end without begin", [](auto d, auto) { return d->EndScene(); }, InvalidCall::NotInScene},
        {"begin twice", [](auto d, auto) { return d->BeginScene(), d->BeginScene(); },
         InvalidCall::AlreadyInScene},
        {"present in a scene",
         [](auto d, auto) { return d->BeginScene(), d->Present(NULL, NULL, NULL, NULL); },
         InvalidCall::PresentInScene},
        {"present to a rectangle",
         [](auto d, auto) {
             // The second argument is the destination rectangle; the other three are null, as in a
             // call that is accepted.
             RECT rect{0, 0, 1, 1};
             return d->Present(NULL, &rect, NULL, NULL);
         },
         InvalidCall::BadPresentArgument},
        {"no stream",
         [](auto d, auto b) {
             readyToDraw(d, b);
             // Has to follow readyToDraw(), which binds the buffer that is unbound here.
             d->SetStreamSource(0, NULL, 0, 0);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         },
         InvalidCall::NoStreamSource},
        {"stream 1", [](auto d, auto b) { return d->SetStreamSource(1, b, 0, 16); },
         InvalidCall::BadStream},
        {"stride 12", [](auto d, auto b) { return d->SetStreamSource(0, b, 0, 12); },
         InvalidCall::StrideTooSmall},
        {"zero primitives",
         [](auto d, auto b) {
             return readyToDraw(d, b), d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 0);
         },
         InvalidCall::NoPrimitives},
        {"point list",
         [](auto d, auto b) { return readyToDraw(d, b), d->DrawPrimitive(D3DPT_POINTLIST, 0, 1); },
         InvalidCall::UnsupportedPrimitive},
        {"no vertex format",
         [](auto d, auto b) {
             readyToDraw(d, b);
             // Replaces the format with one that has a position but no colour.
             d->SetFVF(D3DFVF_XYZ);
             return d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
         },
         InvalidCall::UnsupportedVertexFormat},
        {"two triangles from three vertices",
         [](auto d, auto b) {
             // Two separate triangles need six vertices and the buffer holds three.
             return readyToDraw(d, b), d->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
         },
         InvalidCall::DrawPastStream},
        {"fan starting past its first vertex",
         [](auto d, auto b) {
             // One fan triangle starting at vertex 1 reads vertices 1, 2 and 3, but the last one
             // in the buffer is 2.
             return readyToDraw(d, b), d->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 1);
         },
         InvalidCall::DrawPastStream},
        {"counts that overflow 32 bits",
         [](auto d, auto b) {
             // A strip needs its count plus two vertices: 0xFFFFFFFF + 2 wraps to 1 in 32 bits,
             // and adding the start, 0xFFFFFFFF, wraps to 0. An end of 0 would seem to lie inside
             // the buffer, so the sum must be done in a wider type.
             return readyToDraw(d, b),
                    d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0xFFFFFFFF, 0xFFFFFFFF);
         },
         InvalidCall::DrawPastStream},
        {"clear rectangles",
         [](auto d, auto) {
             D3DRECT rect{0, 0, 1, 1};
             return d->Clear(1, &rect, D3DCLEAR_TARGET, 0, 1.0f, 0);
         },
         InvalidCall::BadClearRects},
        {"clear stencil",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_STENCIL, 0, 1.0f, 0); },
         InvalidCall::BadClearFlags},
        {"clear depth 2",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, 2.0f, 0); },
         InvalidCall::BadClearDepth},
        {"clear depth below 0",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, -0.25f, 0); },
         InvalidCall::BadClearDepth},
        {"clear depth NaN",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, nan, 0); },
         InvalidCall::BadClearDepth},
        {"clear depth negative NaN",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, -nan, 0); },
         InvalidCall::BadClearDepth},
        {"clear depth infinity",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, infinity, 0); },
         InvalidCall::BadClearDepth},
        {"clear depth minus infinity",
         [](auto d, auto) { return d->Clear(0, NULL, D3DCLEAR_ZBUFFER, 0, -infinity, 0); },
         InvalidCall::BadClearDepth},
        {"clear target and NaN depth",
         [](auto d, auto) {
             // The colour half of this call is valid by itself. The bad depth must refuse the
             // whole call before anything is cleared, or white would replace 0x00123456 in the
             // check below.
             return d->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FFFFFF, nan, 0);
         },
         InvalidCall::BadClearDepth},
        {"buffer shorter than a vertex",
         [](auto d, auto) {
             IDirect3DVertexBuffer9* buffer = nullptr;
             // One byte short of a single 16-byte vertex.
             return d->CreateVertexBuffer(15, 0, vertexFormat, D3DPOOL_MANAGED, &buffer, NULL);
         },
         InvalidCall::BufferTooShort},
        {"scratch pool",
         [](auto d, auto) {
             // The length of 64 bytes holds four whole vertices, leaving the pool as the only
             // thing to refuse.
             IDirect3DVertexBuffer9* buffer = nullptr;
             return d->CreateVertexBuffer(64, 0, vertexFormat, D3DPOOL_SCRATCH, &buffer, NULL);
         },
         InvalidCall::BadPool},
        {"null buffer out",
         [](auto d, auto) {
             return d->CreateVertexBuffer(64, 0, vertexFormat, D3DPOOL_MANAGED, NULL, NULL);
         },
         InvalidCall::NullPointer},
        {"second back buffer",
         [](auto d, auto) {
             // Back buffers are counted from 0, so index 1 asks for a second one.
             IDirect3DSurface9* surface = nullptr;
             return d->GetBackBuffer(0, 1, D3DBACKBUFFER_TYPE_MONO, &surface);
         },
         InvalidCall::BadBackBuffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh device for each case, since an open scene, a changed format or a bound stream
        // left by one case would alter the reason the next one gets.
        device->Release();
        device = makeDevice(presentParameters(window));
        IDirect3DVertexBuffer9* triangle = makeBuffer(fullScreen);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // Done before the call under test: a draw let through by mistake would put the triangle's
        // red over this colour.
        device->Clear(0, NULL, D3DCLEAR_TARGET, 0x00123456, 1.0f, 0);

        EXPECT_EQ(c.call(device, triangle), D3DERR_INVALIDCALL);
        EXPECT_EQ(reasonOf(device), c.reason);
        // Still the initial value, which also shows that the rejected cull mode 4 was not stored.
        DWORD cull = 0;
        device->GetRenderState(D3DRS_CULLMODE, &cull);
        EXPECT_EQ(cull, DWORD{D3DCULL_CCW});
        // Closes the scene in the cases that leave one open. In the others this call is itself
        // rejected and may record a new reason, so it must stay below the check of the reason.
        device->EndScene();
        for (std::uint32_t pixel : readBack())
            ASSERT_EQ(pixel, 0x00123456u);
        triangle->Release();
    }
}

TEST_F(DeviceTest, PresentToADestroyedWindowIsAnErrorNotASuccess)
{
    // Shows that presenting works while the window exists, so the later failure comes from its
    // destruction.
    EXPECT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
    DestroyWindow(window);
    EXPECT_EQ(device->Present(NULL, NULL, NULL, NULL), D3DERR_INVALIDCALL);
    EXPECT_EQ(reasonOf(device), InvalidCall::FrameNotShown);
}

TEST_F(DeviceTest, LockRejectsRangesOutsideTheBuffer)
{
    IDirect3DVertexBuffer9* buffer = makeBuffer(fullScreen);  // 48 bytes
    void* bytes = nullptr;
    // 40 + 16 = 56, which is past the 48 bytes.
    EXPECT_EQ(buffer->Lock(40, 16, &bytes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(reasonOf(buffer), InvalidCall::LockOutOfRange);
    // Size 0 means the rest of the buffer, but offset 49 is already beyond the end; 48 - 49 in
    // unsigned arithmetic would wrap to a huge length.
    EXPECT_EQ(buffer->Lock(49, 0, &bytes, 0), D3DERR_INVALIDCALL);
    // Refused because neither failed Lock left the buffer locked.
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    EXPECT_EQ(reasonOf(buffer), InvalidCall::NotLocked);
    // 32 + 16 = 48 ends exactly at the end of the buffer, the furthest range allowed: the third
    // vertex.
    EXPECT_EQ(buffer->Lock(32, 16, &bytes, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    buffer->Release();
}

TEST_F(DeviceTest, DrawsThroughTheRasterAndReadsBackThroughTheBackBuffer)
{
    IDirect3DVertexBuffer9* triangle = makeBuffer(fullScreen);
    // With no culling, the triangle's winding has no part in the result.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    readyToDraw(device, triangle);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_EQ(readBack()[9] & 0x00FFFFFF, 0u)
        << "lighting is on by default: unlit vertices without normals are black";

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The same triangle at the same depth of 0.5 as the first draw. It replaces those pixels
    // because the default depth test is less-or-equal; a strict less would keep the black.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();
    EXPECT_EQ(device->Present(NULL, NULL, NULL, NULL), D3D_OK);
    // Read after Present(), so this also relies on the back buffer keeping its contents once the
    // frame is shown.
    for (std::uint32_t pixel : readBack())
        ASSERT_EQ(pixel & 0x00FFFFFF, 0x00FF0000u);
    triangle->Release();
}

TEST_F(DeviceTest, ObjectsLiveWhileAnythingHoldsThem)
{
    IDirect3DVertexBuffer9* buffer = makeBuffer(fullScreen);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    // Of the two references, makeBuffer()'s goes here and the stream's remains. From now on
    // `buffer` is valid only for as long as it stays bound.
    EXPECT_EQ(buffer->Release(), 1u) << "the stream binding holds the buffer";
    // Binding the buffer over itself must not drop the old reference before taking the new one,
    // because that reference is the last and the buffer would be destroyed halfway.
    readyToDraw(device, buffer);  // rebinding the same buffer keeps one binding
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    device->EndScene();

    IDirect3DSurface9* surface = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
    // The test's own reference goes and the one that remains is the surface's.
    EXPECT_EQ(device->Release(), 1u) << "the surface holds its device";
    // Keeps TearDown() from releasing a reference the test has already given up.
    device = nullptr;
    D3DLOCKED_RECT locked{};
    // The surface must still reach its pixels although the test no longer holds the device.
    EXPECT_EQ(surface->LockRect(&locked, NULL, 0), D3D_OK);
    surface->UnlockRect();
    // A count of 0 shows that the surface had no other holder left.
    EXPECT_EQ(surface->Release(), 0u);
}

}  // namespace
