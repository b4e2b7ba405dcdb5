// The window objects behind HWNDs, shared by the files that create, show, feed and draw windows.
#pragma once

#include <window_system.h>
#include <windows.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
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

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

using SdlWindowPtr = std::unique_ptr<SDL_Window, SdlWindowDeleter>;

// A live window. The video lease comes first so that it is released after the SDL window.
struct Window {
    present::VideoLease video;
    SdlWindowPtr sdl;
    WNDPROC procedure = nullptr;
    SizeState size;
    bool visible = false;
    bool destroying = false;
};

// Returns the live window behind a handle; nullptr for stale, destroyed or made-up handles.
Window* findWindow(HWND hwnd);

// Returns the handle of the window shown by the SDL window with this id; NULL if there is none.
HWND windowFromSdlId(Uint32 id);

// Lists the handles of all live windows.
std::vector<HWND> liveWindows();

// Records a window's new size state; tells whether WM_SIZE now reports something different.
bool updateSize(Window& window, const SizeState& next);

}  // namespace user32
