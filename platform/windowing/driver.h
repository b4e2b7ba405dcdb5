// The seam between the window layer's portable code and one window system: each driver (x11/,
// wayland/, headless/) implements this once, and window_system.cpp picks one when the program
// connects and hands out no other. A driver owns its connection, its windows, their events and
// keymap, and makes the presentation backend of each window.
#pragma once

#include <present/backend.h>

#include <window_system.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace windowing {

// The desktop entry's name: every window's X11 WM_CLASS and Wayland app id, whatever the binary is
// called, so that desktops match the window to its menu entry.
inline constexpr std::string_view desktopEntryName = "coneview";

// Hears of a window event.
using EventHandler = std::function<void(const WindowEvent&)>;

class Driver {
public:
    virtual ~Driver() = default;

    // The window system's name as people know it: "X11", "Wayland", "headless".
    virtual std::string_view name() const = 0;
    virtual bool showsWindows() const { return true; }

    virtual WindowId createWindow(const WindowRequest& request) = 0;
    virtual void destroyWindow(WindowId window) = 0;
    virtual void setWindowState(WindowId window, WindowState state) = 0;
    virtual ClientSize clientSize(WindowId window) const = 0;
    // Hands over the events that have arrived, without waiting.
    virtual void takeEvents(const EventHandler& handle) = 0;
    virtual void showMessageBox(std::string_view caption, std::string_view text, bool error,
                                WindowId owner) = 0;

    // The backend that shows frames in the window; nullptr when the window is not live. Ends the
    // process, as leaveForUnshowableWindow() does, when the window cannot show pixels.
    virtual std::unique_ptr<present::PresentBackend>
    makePresentBackend(WindowId window, present::PresentMode mode) = 0;
};

// The driver connect() chose; connect() must have succeeded.
Driver& driver();

// Why a window system cannot be had.
struct Unavailable {
    std::string why;
    // Whether the window system is there but fails (a compositor that does not answer), which is
    // said even where another window system is taken, rather than simply absent.
    bool faulty = false;
};

// Makes each driver: nullptr, saying why in `failure`, when its window system cannot be reached.
std::unique_ptr<Driver> connectX11(Unavailable& failure);
std::unique_ptr<Driver> connectWayland(Unavailable& failure);
std::unique_ptr<Driver> connectHeadless(Unavailable& failure);

// Ends the process at once with one line on stderr, when the connection to the window system
// (`what`, e.g. "the X display") is lost: clean-up would only talk to the lost connection again.
[[noreturn]] void leaveForLostDisplay(std::string_view what);

// Ends the process at once with one line on stderr that names the chosen window system and the
// reason (`why`) it cannot show the window's pixels.
[[noreturn]] void leaveForUnshowableWindow(std::string_view why);

// Whether SIGINT, SIGTERM or SIGHUP asked the process to quit and the event drain has not yet
// reported it; a driver that waits for its window system stops waiting then.
bool quitPending();

}  // namespace windowing
