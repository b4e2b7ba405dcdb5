// The real WinMain, on the headless window system: it draws frames until the window is
// closed, handles keys between frames, and ends with exit code 0 and everything released. The
// program's Direct3DCreate9 is wrapped at link time so that the test sees every Present: it plays
// the user there, reading frames back and injecting the window system's events as a display would.
#include "app.h"
#include "back_buffer.h"
#include "forwarding_device.h"
#include "headless/headless.h"
#include "png_image.h"
#include "renderer.h"
#include "window.h"

#include <window_id.h>

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace {

std::function<void()> onPresent;

// The program's device, with every successful Present reported to onPresent.
class ObservedDevice final : public ForwardingDevice {
public:
    using ForwardingDevice::ForwardingDevice;

    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = ForwardingDevice::Release();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT* source, const RECT* dest, HWND window,
                                      const RGNDATA* dirty) override
    {
        const HRESULT result = ForwardingDevice::Present(source, dest, window, dirty);
        if (result == D3D_OK && onPresent)
            onPresent();
        return result;
    }
};

// The real IDirect3D9, whose devices come out observed.
class ObservedDirect3D final : public IDirect3D9 {
public:
    explicit ObservedDirect3D(IDirect3D9* real) : real_(real) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        return real_->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return real_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = real_->Release();
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                                           D3DPRESENT_PARAMETERS* params,
                                           IDirect3DDevice9** created) override
    {
        const HRESULT result = real_->CreateDevice(adapter, type, focus, flags, params, created);
        if (result == D3D_OK)
            *created = new ObservedDevice(*created);
        return result;
    }

private:
    IDirect3D9* real_;
};

}  // namespace

// The link option --wrap=Direct3DCreate9 sends the program's calls here.
extern "C" IDirect3D9* __real_Direct3DCreate9(UINT sdkVersion);
extern "C" IDirect3D9* __wrap_Direct3DCreate9(UINT sdkVersion)
{
    IDirect3D9* real = __real_Direct3DCreate9(sdkVersion);
    return real ? new ObservedDirect3D(real) : nullptr;
}

namespace {

// The window system's id of the program's main window, the live window with the program's title.
windowing::WindowId mainWindowId()
{
    for (const HWND hwnd : user32::liveWindows()) {
        const windowing::WindowId id = user32::windowId(hwnd);
        const auto info = windowing::headless::windowInfo(id);
        if (info && info->title == "Our Direct3D Program")
            return id;
    }
    throw std::runtime_error("no live window with the program's title");
}

// Injects a key press the way the window system reports one from the keyboard to the main window.
void pressKey(std::uint32_t keysym)
{
    windowing::headless::inject({.kind = windowing::WindowEvent::Kind::key,
                                 .window = mainWindowId(),
                                 .key = {keysym, true, false, false, false}});
}

// Asks the program to quit the way SIGINT and SIGTERM do.
void requestQuit()
{
    std::raise(SIGTERM);
}

// Runs WinMain with `onFrame` called after each presented frame (numbered from 1).
int runWinMain(const std::function<void(int frame)>& onFrame)
{
    setenv("CONEVIEW_PRESENT_INTERVAL", "immediate", 1);
    cameraX = cameraY = cameraZ = 0.0f;
    rotationDegrees = 0.0f;
    int frames = 0;
    onPresent = [&] { onFrame(++frames); };
    char commandLine[] = "";
    const int exitCode =
        WinMain(reinterpret_cast<HINSTANCE>(&frames), NULL, commandLine, SW_SHOWDEFAULT);
    onPresent = {};
    return exitCode;
}

TEST(WinMain, DrawsUntilClosedThenReleasesEverythingAndReturnsZero)
{
    int lastFrame = 0;
    float cameraZAtFrame3 = 0;
    const int exitCode = runWinMain([&](int frame) {
        lastFrame = frame;
        if (frame == 1)
            pressKey(XKB_KEY_Prior);
        if (frame == 3) {
            cameraZAtFrame3 = cameraZ;
            requestQuit();
        }
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(lastFrame, 3) << "no frame is drawn after the close";
    EXPECT_EQ(rotationDegrees, 3.0f);
    EXPECT_EQ(cameraZAtFrame3, 1.0f) << "the key pressed during frame 1 shows from frame 2 on";
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(direct3d, nullptr);
}

TEST(WinMain, FirstFrameIsTheStartUpGoldenFrame)
{
    PixelImage first;
    runWinMain([&](int frame) {
        if (frame != 1)
            return;
        first = readBackBuffer(device, 800, 600);
        requestQuit();
    });
    EXPECT_EQ(readPng(GOLDEN_DIR "/start-up.png"), first);
}

}  // namespace
