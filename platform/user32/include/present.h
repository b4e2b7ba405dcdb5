// The narrow interface through which the Direct3D 9 stand-in shows pixels in a window: the only
// part of the window layer that another platform layer may call.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace user32 {

// An X8R8G8B8 image, rows `pitch` pixels apart. Rows flagged in clearedRows (when given, one
// flag a row) hold nothing but clearColor, whatever their pixels say.
struct Image {
    std::span<const std::uint32_t> pixels;
    int width;
    int height;
    int pitch;
    std::span<const std::uint8_t> clearedRows = {};
    std::uint32_t clearColor = 0;
};

// Shows the image stretched over the whole client area of the window. Returns false when the
// window handle is not a live window. A minimised or empty window shows nothing and costs nothing.
bool presentImage(HWND window, const Image& image);

// The refresh rate of the display the window is on, in Hz; 0 when the display does not say.
int displayRefreshRate(HWND window);

}  // namespace user32
