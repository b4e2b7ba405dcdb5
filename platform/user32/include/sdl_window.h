// Hands a window's client area over to the layers that draw in it: the SDL window behind an HWND,
// by its SDL id, so that they never hold a pointer that outlives the window.
#pragma once

#include <windows.h>

#include <cstdint>

namespace user32 {

// The SDL id of the window that is the client area of `window`; 0 for a handle that is not a live
// window.
std::uint32_t sdlWindowId(HWND window);

}  // namespace user32
