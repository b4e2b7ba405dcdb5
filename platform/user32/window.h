// The window objects behind HWNDs, shared by the files that create, show, feed and draw windows.
#pragma once

#include <window_system.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace user32 {

// What WM_SIZE tells about a window: SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED and the
// client size, which is kept while minimised so that restoring can report it.
struct SizeState {
    WPARAM kind = SIZE_RESTORED;
    int width = 0;
    int height = 0;

    // The WM_SIZE lParam: the client size, or 0 while minimised.
    LPARAM lParam() const { return kind == SIZE_MINIMIZED ? 0 : MAKELPARAM(width, height); }
};

// The window system's window that is a window's client area, destroyed with it.
class SystemWindow {
public:
    explicit SystemWindow(windowing::WindowId id) : id_(id) {}
    SystemWindow(SystemWindow&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    SystemWindow& operator=(SystemWindow&&) = delete;
    ~SystemWindow()
    {
        if (id_ != 0)
            windowing::destroyWindow(id_);
    }

    windowing::WindowId id() const { return id_; }

private:
    windowing::WindowId id_;
};

// A live window.
struct Window {
    SystemWindow system;
    WNDPROC procedure = nullptr;
    SizeState size;
    bool visible = false;
    bool destroying = false;
};

// Returns the live window behind a handle; nullptr for stale, destroyed or made-up handles.
Window* findWindow(HWND hwnd);

// Returns the handle of the window whose client area is the window system's window with this id;
// NULL if there is none.
HWND windowFromSystemId(windowing::WindowId id);

// Lists the handles of all live windows.
std::vector<HWND> liveWindows();

// Records a window's new size state; tells whether WM_SIZE now reports something different.
bool updateSize(Window& window, const SizeState& next);

}  // namespace user32
