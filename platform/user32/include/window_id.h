// Hands a window's client area over to the layers that draw in it: the window system's window
// behind an HWND, by its id, so that they never hold a pointer that outlives the window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace user32 {

// The window layer's id (windowing::WindowId) of the window that is the client area of `window`;
// 0 for a handle that is not a live window. The id is a plain number, so that this header brings
// in nothing of the window layer.
std::uint32_t windowId(HWND window);

}  // namespace user32
