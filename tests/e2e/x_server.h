// A private X server for driving programs from outside: Xvfb (or Xephyr nested in another) on the
// first free display number and a connection to it. Windows are found by their title and read back;
// keys and pointer clicks go in through XTest, as a person's would, to wherever the server sends
// them. Both the X11 desktop and the nested Wayland compositor run on one.
#pragma once

#include "child_process.h"
#include "image.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;  // Xlib's Display, kept out of this header so Xlib's macros stay out of the tests

namespace e2e {

using WindowId = unsigned long;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// How the X server makes its screen: the depth (8 gives a PseudoColor visual, 15, 16, 24 and 30
// true colour) and further arguments (e.g. "-extension", "MIT-SHM" to leave one out); and whether
// the programs under test reach it over TCP on the loopback address, as across a network, rather
// than through its local socket.
struct ScreenSetup {
    int depth = 24;
    std::vector<std::string> arguments;
    bool overTcp = false;
};

class XServer {
public:
    // Starts Xvfb with one screen of this size, made as `setup` says, or Xephyr in a window on the
    // display `nestedIn` names where that is given; throws std::runtime_error when it does not
    // come up.
    XServer(int width, int height, const ScreenSetup& setup = {}, const std::string& nestedIn = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // The value of DISPLAY that reaches this server, e.g. ":3".
    const std::string& displayName() const { return name_; }
    // The value of DISPLAY the programs under test are given: over TCP ("127.0.0.1:3") where the
    // setup asks for it, else displayName().
    const std::string& testedDisplayName() const { return testedName_; }
    _XDisplay* connection() const { return display_; }
    pid_t pid() const { return server_->pid(); }

    // A window whose _NET_WM_NAME or WM_NAME is `title`.
    std::optional<WindowId> findWindow(std::string_view title) const;
    bool isViewable(WindowId window) const;
    // The window's ancestor that is a child of the root window (itself if it is one).
    WindowId outermost(WindowId window) const;
    // Whether the window has the named property.
    bool hasProperty(WindowId window, const char* name) const;
    // The id of a visual of the class, in X's numbering (GrayScale 1, PseudoColor 3, TrueColor 4);
    // nothing when the screen has none.
    std::optional<unsigned long> visualOfClass(int visualClass) const;
    // The window's inside as it is on screen now, or the `area` of it, each channel of a
    // true-colour screen brought to 8 bits (a narrower one widened by repeating its top bits, a
    // wider one cut to its top 8); nothing if it cannot be read, e.g. while it is not mapped.
    std::optional<Image> capture(WindowId window, std::optional<Rect> area = {}) const;

    // Presses and releases the key named as an X keysym ("Prior", "F5"), holding it down for
    // `hold` in between; the server auto-repeats a key held long enough.
    void pressKey(const char* keysymName, milliseconds hold = milliseconds(0)) const;
    // Presses the key, or releases it, alone: a key pressed stays down until released.
    void sendKey(const char* keysymName, bool pressed) const;
    // Presses the keys in order and releases them in the reverse order.
    void pressChord(const std::vector<const char*>& keysymNames) const;
    // Moves the pointer to (x, y) on the screen.
    void movePointer(int x, int y) const;
    // Moves the pointer to (x, y) on the screen and clicks the first button there.
    void click(int x, int y) const;

    // Ends the server with the signal, as a crash (SIGKILL) or a shutdown (SIGTERM) would, and
    // waits for it to go. The connection is closed first; nothing but the destructor may follow.
    void kill(int signal);

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::string testedName_;
    _XDisplay* display_ = nullptr;
};

}  // namespace e2e
