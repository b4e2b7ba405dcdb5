// The program's main loop on X11 (Xvfb with openbox) and on Wayland (weston), paced and unpaced:
// once the first frames have made what the window needs, a frame allocates nothing with operator
// new. The program's own functions run here in the loop WinMain runs, in this process, with
// operator new replaced to count. What libxcb and libwayland allocate with malloc for the events
// they read is theirs, and not counted.
#include "wayland_session.h"
#include "x11_session.h"

#include "app.h"
#include "renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<long> allocations{0};

void* allocate(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
        return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return allocateAligned(size, alignment);
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept
{
    std::free(memory);
}

namespace {

// The first frames make what the window needs (buffers, the keymap, the title bar), and the window
// manager's or compositor's first answers (mapping, exposure, configure) come while they run; at
// the immediate interval they may come after any fixed count of frames. So the count starts once
// this many frames in a row have allocated nothing, which a frame that always allocates never
// reaches.
constexpr int settledFrames = 30;
constexpr int countedFrames = 100;
constexpr auto settleLimit = std::chrono::seconds(10);

struct Setting {
    const char* name;
    bool wayland;
    bool paced;
};

void PrintTo(const Setting& setting, std::ostream* out)
{
    *out << setting.name;
}

// Puts the entries ("NAME=value") into this process's environment.
void setEnvironment(const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        const std::size_t equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

// Takes, translates and dispatches every queued message, as WinMain does between frames; false
// once WM_QUIT has come.
bool handleMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            return false;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

// The main window and device as WinMain makes them.
HWND openViewer()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainWindowProc;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = L"WindowClass";
    RegisterClassExW(&wc);
    HWND hWnd = CreateWindowExW(0, L"WindowClass", L"Our Direct3D Program", WS_OVERLAPPEDWINDOW, 0,
                                0, 800, 600, NULL, NULL, NULL, NULL);
    if (hWnd == NULL)
        return NULL;
    ShowWindow(hWnd, SW_SHOWDEFAULT);
    setupDevice(hWnd);
    applyProjection(800, 600);
    return hWnd;
}

class SteadyFrames : public testing::TestWithParam<Setting> {};

TEST_P(SteadyFrames, AllocateNothing)
{
    // Each setting runs in a process of its own (ctest starts one for each), as the window system
    // is chosen once per process.
    std::unique_ptr<e2e::Desktop> desktop;
    std::unique_ptr<e2e::Compositor> compositor;
    if (GetParam().wayland) {
        compositor = std::make_unique<e2e::Compositor>();
        setEnvironment(compositor->clientEnvironment());
        setEnvironment({"CONEVIEW_WINDOW_SYSTEM=wayland"});
    } else {
        desktop = std::make_unique<e2e::Desktop>();
        setEnvironment({"DISPLAY=" + desktop->displayName(), "CONEVIEW_WINDOW_SYSTEM=x11"});
    }
    if (!GetParam().paced)
        setEnvironment({"CONEVIEW_PRESENT_INTERVAL=immediate"});

    HWND hWnd = openViewer();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_NE(device, nullptr);
    const auto settleBy = std::chrono::steady_clock::now() + settleLimit;
    for (int clean = 0; clean < settledFrames;) {
        ASSERT_LT(std::chrono::steady_clock::now(), settleBy)
            << "no " << settledFrames << " frames in a row allocated nothing";
        const long before = allocations.load();
        ASSERT_TRUE(handleMessages()) << "the window closed while it settled";
        drawFrame();
        clean = allocations.load() == before ? clean + 1 : 0;
    }
    const long before = allocations.load();
    for (int frame = 0; frame < countedFrames; ++frame) {
        ASSERT_TRUE(handleMessages()) << "the window closed at frame " << frame;
        drawFrame();
    }
    const long made = allocations.load() - before;
    EXPECT_EQ(made, 0) << made << " allocations in " << countedFrames << " frames";

    releaseDevice();
    DestroyWindow(hWnd);
    handleMessages();
}

INSTANTIATE_TEST_SUITE_P(
    WindowSystems, SteadyFrames,
    testing::Values(Setting{"X11Paced", false, true}, Setting{"X11Unpaced", false, false},
                    Setting{"WaylandPaced", true, true}, Setting{"WaylandUnpaced", true, false}),
    [](const testing::TestParamInfo<Setting>& info) { return std::string(info.param.name); });

}  // namespace
