// The connection to the window system that windows are opened on and frames are shown through:
// SDL's video, opened on first need and closed when its last holder goes. Only a driver that shows
// windows to a person counts as a display, unless SDL_VIDEODRIVER names a driver explicitly, so
// SDL never falls back to an offscreen one. Windows carry the program's name as their X11
// WM_CLASS and Wayland app id, which desktops match with the program's menu entry. A lost
// connection ends the process with one line on stderr. No monitor enumeration, no display changes.
#pragma once

#include <SDL.h>

#include <string>

namespace present {

// Holds SDL's video subsystem open; SDL counts the holders and closes it when the last one goes.
class VideoLease {
public:
    // Opens the subsystem with a window-surface (not OpenGL) framebuffer. An empty lease comes back
    // when no display can be opened; lastDisplayFailure() then says why.
    static VideoLease open();
    // Another hold on the subsystem, which some holder keeps open already; empty when none does.
    static VideoLease join();

    VideoLease() = default;
    VideoLease(VideoLease&& other) noexcept;
    VideoLease& operator=(VideoLease&&) = delete;
    ~VideoLease();

    explicit operator bool() const { return held_; }

    // Whether the driver in use shows windows to a person (not dummy or offscreen).
    bool showsWindows() const;

private:
    explicit VideoLease(bool held) : held_(held) {}

    bool held_ = false;
};

// Why the last VideoLease::open() failed ("no display available" or SDL's error); empty after a
// success.
const std::string& lastDisplayFailure();

// Ends the process with status 1 and one line on stderr, naming the window system and the reason,
// when it cannot show the window's pixels (a Wayland compositor without shared memory, an X visual
// without colour channels). The same happens when this is found only at a present.
void leaveIfCannotShowPixels(SDL_Window* window);

// Records whether the window is minimised, as the window layer knows it (SDL's own flag is not
// kept by every driver): a minimised window is shown nothing and paces by the clock.
void setMinimised(SDL_Window* window, bool minimised);

// Ends the process with one line on stderr when the connection behind the window has failed: SDL
// reports a lost compositor as a request to quit, which is a failure, not a close.
void leaveIfConnectionLost(SDL_Window* window);

}  // namespace present
