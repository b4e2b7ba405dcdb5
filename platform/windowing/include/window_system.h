// The window system as the window layer sees it: one driver, chosen once when the program first
// connects, that owns the connection, its windows and their events, the keymap, and the backend
// through which each window's frames reach the screen. Wayland is taken where a compositor answers,
// else X11; CONEVIEW_WINDOW_SYSTEM (wayland, x11 or headless) names one. A lost connection ends
// the process with one line on stderr. Windows carry the desktop entry's name, "coneview", as their
// X11 WM_CLASS and Wayland app id, whatever the binary is called. No monitor enumeration, no
// pointer input, no clipboard.
#pragma once

#include <present.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace windowing {

// Names a window of the driver; ids are never reused, and 0 names none.
using WindowId = std::uint32_t;

// Connects to the window system on the first call; false when none can be had. Later calls give
// the first answer again.
bool connect();

// Closes the driver, and with it the connection and any window still open on it. Later calls find
// no window system and do not connect again. Without it the connection closes at exit, after
// everything made on first use.
void disconnect();

struct ClientSize {
    int width = 0;
    int height = 0;

    bool operator==(const ClientSize&) const = default;
};

// What a new window is: its title, its client size, where its frame's top-left corner goes (the
// window system places it where this is empty or cannot be honoured), and whether the user may
// resize it.
struct WindowRequest {
    std::string title;  // UTF-8
    ClientSize size;
    std::optional<std::pair<int, int>> position;
    bool resizable = false;
};

// Makes a hidden window; 0 when the window system refuses one. Ends the process with one line on
// stderr when the window system cannot show the window's pixels (an X visual without colour
// channels, a compositor without shared memory): the program would never know.
WindowId createWindow(const WindowRequest& request);
void destroyWindow(WindowId window);

enum class WindowState { hidden, normal, minimised, maximised };

// Asks the window system to hide, show, minimise, maximise or restore the window. What it does
// comes back as events, except that a window shows at once.
void setWindowState(WindowId window, WindowState state);

// A key pressed or released in a window.
struct KeyEvent {
    std::uint32_t keysym;  // the xkb keysym of the key at its first shift level
    bool pressed;
    bool repeated;  // an automatic repeat of a held key
    bool alt;       // Alt held
    bool shift;     // Shift held
};

// What happened to a window, or to the process.
struct WindowEvent {
    enum class Kind {
        key,             // `key`
        resized,         // `size` is the new client size
        stateChanged,    // `state` is the new state: normal, minimised or maximised
        closeRequested,  // the close button, the window manager
        quitRequested,   // SIGINT, SIGTERM or SIGHUP, for the whole process (window 0)
    };
    Kind kind;
    WindowId window = 0;
    KeyEvent key{};
    ClientSize size{};
    WindowState state = WindowState::normal;
};

// Hands over the events that have arrived, oldest first, without waiting.
void takeEvents(const std::function<void(const WindowEvent&)>& handle);

// Writes the message on stderr as one line, and shows it in a box with an OK button where a person
// can see one, over `owner` if it is a window. Where no window system could be had, the line ends
// with why in brackets. It returns once the box is closed.
void showMessageBox(std::string_view caption, std::string_view text, bool error, WindowId owner);

// The backend that shows frames in the window, paced in the given mode, for a presenter to draw
// through; nullptr when the window is not live. Ends the process with one line on stderr when the
// window cannot show pixels.
present::OwnedBackend makePresentBackend(WindowId window, present::PresentMode mode);

}  // namespace windowing
