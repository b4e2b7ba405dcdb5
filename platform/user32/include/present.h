// The narrow interface through which the Direct3D 9 stand-in shows pixels in a window: the only
// part of the window layer that another platform layer may call. A presenter stretches images over
// a window's client area through the window system's own buffers, damage-limited; it waits for the
// display only where the window system says when it is ready (the caller paces otherwise), and
// does not present to anything but a whole client area.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <span>

namespace user32 {

// What one row of an image shows: its `fill` colour outside the columns [begin, end), and its
// pixels inside them. An empty range means the whole row is `fill`.
struct ImageRow {
    std::uint32_t fill;
    int begin;
    int end;
};

// An X8R8G8B8 image, rows `pitch` pixels apart.
// - Without `rows`, every pixel is read, and every pixel counts as changed at each present.
// - With `rows` (one entry a row), pixels are read only inside each row's range. A presenter also
//   finds what changed by comparing the rows with those of the image it showed last: a row changed
//   where either range covers, or wholly where the fill differs. So a caller's ranges must cover
//   every pixel that it changed since the last present, as well as every pixel unlike the fill.
struct Image {
    std::span<const std::uint32_t> pixels;
    int width;
    int height;
    int pitch;
    std::span<const ImageRow> rows = {};
};

// Shows images in one window, drawing and sending only what changed since the last image. It
// draws and sends the whole window instead for its first image and whenever the window system may
// have lost what the window showed: a new window surface (even one at the same address and of the
// same size), a resize, an exposure, or another presenter drawing in the window.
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

    // Waits until the window system is ready for the next frame, when it says so: on Wayland, the
    // compositor's frame callback, or about a refresh period after the last frame if none comes.
    // False when the window system gives no such sign for the window now (X11, a hidden or
    // minimised window, nothing presented yet), so that the caller paces frames by the clock.
    bool waitForNextFrame();

private:
    struct State;

    HWND window_;
    std::unique_ptr<State> state_;
};

// The refresh rate of the display the window is on, in Hz; 0 when the display does not say.
int displayRefreshRate(HWND window);

}  // namespace user32
