// Frames drawn straight into the window's buffers, where the client area is the back buffer's size:
// whichever buffer a frame lands in, and whatever it held, the window and the back buffer must
// show exactly what a device drawing in its own memory shows for the same calls. That device's
// window is larger, so its frames are stretched over it from the device's memory.
#include "back_buffer.h"
#include "headless/headless.h"

#include <d3d9.h>
#include <window_id.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

// The back buffer's size: the client area of a window of 120 x 90.
int width = 0;
int height = 0;

struct Vertex {
    float x, y, z;
    D3DCOLOR color;
};

// A small triangle about the origin, moved about by the world transform.
const std::vector<Vertex> triangle = {{-0.3f, 0.4f, 0.5f, 0x00FF0000},
                                      {0.3f, -0.4f, 0.5f, 0x0000FF00},
                                      {-0.3f, -0.4f, 0.5f, 0x000000FF}};

// A shown window of the given client size, and a device drawing the triangle into it.
struct Viewer {
    HWND window = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DVertexBuffer9* buffer = nullptr;

    Viewer(IDirect3D9* direct3d, int windowWidth, int windowHeight)
    {
        window = CreateWindowExW(0, L"DrawnInPlaceTest", L"drawn in place", WS_OVERLAPPEDWINDOW, 0,
                                 0, windowWidth, windowHeight, NULL, NULL, NULL, NULL);
        ShowWindow(window, SW_SHOWNORMAL);
        RECT client{};
        GetClientRect(window, &client);
        if (width == 0) {
            width = client.right;
            height = client.bottom;
        }
        D3DPRESENT_PARAMETERS params = windowedParameters(window, width, height);
        direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
        if (!device)
            return;
        device->CreateVertexBuffer(static_cast<UINT>(triangle.size() * sizeof(Vertex)), 0,
                                   D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &buffer, NULL);
        void* bytes = nullptr;
        buffer->Lock(0, 0, &bytes, 0);
        std::memcpy(bytes, triangle.data(), triangle.size() * sizeof(Vertex));
        buffer->Unlock();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    }
    ~Viewer()
    {
        if (buffer)
            buffer->Release();
        if (device)
            device->Release();
        DestroyWindow(window);
    }
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Draws the triangle moved to (x, y) in clip space, over what the back buffer holds.
    void drawAt(float x, float y) const
    {
        D3DMATRIX world{};
        world._11 = world._22 = world._33 = world._44 = 1.0f;
        world._41 = x;
        world._42 = y;
        device->SetTransform(D3DTS_WORLD, &world);
        device->BeginScene();
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        device->EndScene();
    }

    // Writes one pixel through a lock of the back buffer.
    void paint(int x, int y, std::uint32_t pixel) const
    {
        IDirect3DSurface9* surface = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        D3DLOCKED_RECT locked{};
        surface->LockRect(&locked, NULL, 0);
        static_cast<std::uint32_t*>(locked.pBits)[y * locked.Pitch / 4 + x] = pixel;
        surface->UnlockRect();
        surface->Release();
    }
};

// One frame's calls, on a device.
using Frame = std::function<void(const Viewer&)>;

void clearAndDrawAt(const Viewer& viewer, D3DCOLOR clear, float x, float y)
{
    viewer.device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    viewer.drawAt(x, y);
}

// Frames whose drawings move, leave rows, change the clear colour, draw over the last frame,
// write through a lock, and present nothing new.
std::vector<Frame> frames()
{
    std::vector<Frame> made;
    for (int i = 0; i < 8; ++i)
        made.push_back([i](const Viewer& v) {
            clearAndDrawAt(v, 0xFF000000, -0.6f + 0.17f * i, 0.5f - 0.15f * i);
        });
    made.push_back([](const Viewer& v) { clearAndDrawAt(v, 0xFF203040, 0.4f, 0.4f); });
    made.push_back([](const Viewer& v) { clearAndDrawAt(v, 0xFF000000, -0.5f, -0.2f); });
    made.push_back([](const Viewer& v) { v.drawAt(0.5f, 0.3f); });  // over the last frame
    made.push_back([](const Viewer& v) { v.drawAt(-0.2f, 0.6f); });
    made.push_back([](const Viewer&) {});  // the last frame again
    made.push_back([](const Viewer& v) { v.paint(3, 4, 0x00ABCDEF); });
    for (int i = 0; i < 6; ++i)
        made.push_back([i](const Viewer& v) {
            clearAndDrawAt(v, 0xFF000000, 0.6f - 0.2f * i, -0.5f + 0.1f * i);
        });
    return made;
}

class DrawnInPlaceTest : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"DrawnInPlaceTest";
        RegisterClassExW(&wc);  // fails harmlessly when an earlier test registered it
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(direct3d, nullptr);
    }
    void TearDown() override
    {
        windowing::headless::rotateBuffers(1);
        if (direct3d)
            direct3d->Release();
    }

    IDirect3D9* direct3d = nullptr;
};

TEST_P(DrawnInPlaceTest, EachFrameShowsExactlyWhatTheDeviceDrew)
{
    windowing::headless::rotateBuffers(GetParam());
    const Viewer inPlace(direct3d, 120, 90);
    windowing::headless::rotateBuffers(1);
    const Viewer reference(direct3d, 240, 180);  // drawn in the device's memory
    ASSERT_TRUE(reference.device && inPlace.device);
    RECT client{};
    GetClientRect(inPlace.window, &client);
    ASSERT_EQ(client.right, width);
    ASSERT_EQ(client.bottom, height);
    const std::vector<Frame> calls = frames();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        for (const Viewer* viewer : {&reference, &inPlace}) {
            calls[i](*viewer);
            ASSERT_EQ(viewer->device->Present(NULL, NULL, NULL, NULL), D3D_OK);
        }
        const PixelImage expected = readBackBuffer(reference.device, width, height);
        ASSERT_EQ(readBackBuffer(inPlace.device, width, height).pixels, expected.pixels)
            << "the back buffer after Present";
        ASSERT_EQ(windowing::headless::lastFrame(user32::windowId(inPlace.window)).pixels,
                  expected.pixels)
            << "what the window shows";
    }
    // The window gone between a frame's drawing and its present, and its buffers with it: the
    // back buffer still holds the frame, and takes the next.
    for (const Viewer* viewer : {&reference, &inPlace})
        clearAndDrawAt(*viewer, 0xFF000000, 0.0f, 0.0f);
    DestroyWindow(inPlace.window);
    EXPECT_EQ(inPlace.device->Present(NULL, NULL, NULL, NULL), D3DERR_INVALIDCALL);
    EXPECT_EQ(readBackBuffer(inPlace.device, width, height).pixels,
              readBackBuffer(reference.device, width, height).pixels);
    for (const Viewer* viewer : {&reference, &inPlace})
        clearAndDrawAt(*viewer, 0xFF000000, 0.3f, -0.3f);
    EXPECT_EQ(readBackBuffer(inPlace.device, width, height).pixels,
              readBackBuffer(reference.device, width, height).pixels);
}

INSTANTIATE_TEST_SUITE_P(BuffersInTurn, DrawnInPlaceTest, testing::Values(1, 2, 3),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Buffers";
                         });

}  // namespace
