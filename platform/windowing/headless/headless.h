// What tests see of the headless window system (CONEVIEW_WINDOW_SYSTEM=headless): they play the
// window system by injecting its events, and read what each window shows and what the program made
// of it. Every function connects first, and ends the process with one line on stderr when the
// chosen window system is not the headless one.
#pragma once

#include <window_system.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace windowing::headless {

// The client size in device pixels a window takes when it is maximised, as a window manager on a
// 1024x768 screen without panels would give it.
constexpr ClientSize maximisedSize{1024, 768};

// What a window shows where the window system lost its pixels (a resize, an exposure, a restore).
constexpr std::uint32_t lostPixel = 0xFF00FF;

// A window's pixels, rows `width` apart, in X8R8G8B8.
struct Frame {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
    std::int64_t damaged = 0;  // the pixels the last frame's damage covered, overlaps counted twice

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// What the window system knows of a window. At the scale CONEVIEW_SCALE gives, its device size,
// which its frames have, is its size in the program's units times that scale.
struct WindowInfo {
    std::string title;
    ClientSize size;        // in the program's units
    ClientSize deviceSize;  // in device pixels
    WindowState state = WindowState::hidden;
    bool resizable = false;
};

// Has the window system do what the event reports, then queues it for takeEvents(): a resize
// gives the window its new client size, in device pixels (the program hears of it in its units),
// and a state change its new state, and both lose what the window shows. Events for windows that do
// not exist are queued all the same.
void inject(const WindowEvent& event);

// What the window shows now: its last frame, with lostPixel wherever it was lost since. Empty
// before the window's first frame, and once it is destroyed.
Frame lastFrame(WindowId window);

// The window as the program left it; nothing once it is destroyed.
std::optional<WindowInfo> windowInfo(WindowId window);

// Loses what the window shows, as an exposure does: its pixels become lostPixel, and a presenter
// learns of it.
void expose(WindowId window);

// Has the windows' devices made from now on send the changed pixels alone, as to a remote display
// (true), or read them from memory as a local window system does (false, the default).
void sendPixels(bool send);

// Has the windows' devices made from now on draw their frames into `count` buffers in turn (at
// least one; one, the default), as the buffers of a real window system rotate.
void rotateBuffers(int count);

// Paints the whole window `pixel`, as something drawing over it would, without telling anyone.
void overdraw(WindowId window, std::uint32_t pixel);

}  // namespace windowing::headless
