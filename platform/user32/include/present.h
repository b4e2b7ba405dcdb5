// The narrow interface through which the Direct3D 9 stand-in shows pixels in a window: the only
// part of the window layer that another platform layer may call. A presenter stretches images over
// a window's client area through the window system's own buffers; it does not wait for the
// display's refresh (the caller paces) and does not present to anything but a whole client area.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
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

// Shows images in one window. It remembers what it last put on the window surface, and starts
// afresh whenever the window system may have lost that: a new window surface (even one at the same
// address and of the same size), a resize, an exposure, or another presenter drawing in the window.
class Presenter {
public:
    explicit Presenter(HWND window);
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Shows the image stretched over the whole client area. Returns false when the window handle
    // is not a live window, the image is malformed, or the window cannot show pixels (said once on
    // stderr). A minimised or empty window shows nothing and costs nothing.
    bool present(const Image& image);

private:
    struct State;

    HWND window_;
    std::unique_ptr<State> state_;
};

// The refresh rate of the display the window is on, in Hz; 0 when the display does not say.
int displayRefreshRate(HWND window);

}  // namespace user32
