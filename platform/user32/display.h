// Stands in for the platform's always-present desktop: SDL video is opened on first need for the
// windows and message boxes, and closed when its last holder goes. Only a driver that shows
// windows to a person counts as a display, unless SDL_VIDEODRIVER names a driver explicitly, so
// SDL never falls back to an offscreen one. Windows carry the program's name as their X11
// WM_CLASS and Wayland app id, which desktops match with the program's menu entry. No monitor
// enumeration, no display changes.
#pragma once

#include <string>
#include <string_view>

namespace user32 {

// Holds SDL's video subsystem open; SDL counts the holders and closes it when the last one goes.
class VideoLease {
public:
    // Opens the subsystem with a window-surface (not OpenGL) framebuffer. An empty lease comes back
    // when no display can be opened; lastDisplayFailure() then says why.
    static VideoLease open();

    VideoLease() = default;
    VideoLease(VideoLease&& other) noexcept;
    VideoLease& operator=(VideoLease&&) = delete;
    ~VideoLease();

    explicit operator bool() const { return held_; }

    // Another hold on the subsystem this lease holds open; empty when this one is.
    VideoLease another() const;

    // Whether the driver in use shows windows to a person (not dummy or offscreen).
    bool showsWindows() const;

private:
    explicit VideoLease(bool held) : held_(held) {}

    bool held_ = false;
};

// Whether SDL's video runs on a Wayland compositor.
bool usesWayland();

// Ends the process at once with one line on stderr, when the connection to the window system
// (`what`, e.g. "the X display") is lost: clean-up would only talk to the lost connection again.
[[noreturn]] void leaveForLostDisplay(std::string_view what);

// Why the last VideoLease::open() failed ("no display available" or SDL's error); empty after a
// success.
const std::string& lastDisplayFailure();

}  // namespace user32
