// Hands a window's client area over to the layers that draw in it: the window system's window
// behind an HWND, by its id, so that they never hold a pointer that outlives the window.
#pragma once

#include <window_system.h>
#include <windows.h>

namespace user32 {

// The window system's id of the window that is the client area of `window`; 0 for a handle that
// is not a live window.
windowing::WindowId windowId(HWND window);

}  // namespace user32
