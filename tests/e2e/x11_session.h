// A private X session for driving the real viewer from outside: an X server with a window manager,
// the X requests that a person's actions turn into (find a window by its title, look at it, press
// or hold a key, resize, minimise, restore, close), a ping that shows whether a window's program is
// still handling events, the server's sudden end, and the viewer started on it.
#pragma once

#include "x_server.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

// Another program's plain window on the desktop, removed when this goes, however the test ends;
// it must go before its desktop.
class Patch {
public:
    Patch(_XDisplay* display, WindowId window) : display_(display), window_(window) {}
    ~Patch();
    Patch(const Patch&) = delete;
    Patch& operator=(const Patch&) = delete;

private:
    _XDisplay* display_;
    WindowId window_;
};

// A private X server (Xvfb, 1280×1024, 24-bit unless asked otherwise, on the first free display
// number) with openbox managing it, and a connection to it. Both programs are stopped when it goes.
class Desktop {
public:
    // Throws std::runtime_error when the server or the window manager does not come up. The
    // server makes its screen as `setup` says, `size` large; it is Xephyr in a window on the
    // display `nestedIn` names where that is given.
    explicit Desktop(const ScreenSetup& setup = {}, const std::string& nestedIn = {},
                     std::pair<int, int> size = {1280, 1024});
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The value of DISPLAY that reaches this server, e.g. ":3".
    const std::string& displayName() const { return server_.displayName(); }
    // The value of DISPLAY the viewer is given (over TCP where the setup asks for it).
    const std::string& viewerDisplayName() const { return server_.testedDisplayName(); }
    // The X server's process, e.g. to measure the CPU time it spends.
    pid_t serverPid() const { return server_.pid(); }

    // A window whose _NET_WM_NAME or WM_NAME is `title`.
    std::optional<WindowId> findWindow(std::string_view title) const
    {
        return server_.findWindow(title);
    }
    // Where the window's inside is, in screen coordinates.
    Rect clientRect(WindowId window) const;
    // Where the window manager's frame around the window is, in screen coordinates.
    Rect frameRect(WindowId window) const;
    bool isViewable(WindowId window) const { return server_.isViewable(window); }
    // The window's inside as it is on screen now; nothing if it cannot be read, e.g. while
    // minimised.
    std::optional<Image> capture(WindowId window) const { return server_.capture(window); }
    // What the screen shows at `area` now, whichever windows are there.
    Image captureScreen(const Rect& area) const;

    // Focuses the window and presses and releases the key named as an X keysym ("Prior", "F5"),
    // holding it down for `hold` in between; the server auto-repeats a key held long enough.
    void pressKey(WindowId window, const char* keysymName,
                  milliseconds hold = milliseconds(0)) const;
    // Focuses the window and presses the keys in order, then releases them in the reverse order,
    // as for Shift with a letter.
    void pressChord(WindowId window, const std::vector<const char*>& keysymNames) const;
    // Asks for a new size of the window's inside.
    void resize(WindowId window, int width, int height) const;
    void minimise(WindowId window) const;
    // Asks the window manager to maximise the window, as a pager does (_NET_WM_STATE).
    void maximise(WindowId window) const;
    // Asks the window manager to show the window fullscreen, as a pager does (_NET_WM_STATE).
    void fullscreen(WindowId window) const;
    // Asks the window manager to bring the window forward and focus it, restoring it if minimised.
    void activate(WindowId window) const;
    // Shows a plain window of the colour (0xRRGGBB) over the rectangle, on top of every window or
    // beneath all of them, for as long as the patch lasts; the window manager leaves it alone.
    // Stands for another program's window covering or uncovering parts of the screen.
    [[nodiscard]] Patch showPatch(const Rect& where, unsigned long colour,
                                  bool beneath = false) const;
    // Asks the window manager to close the window, as its close button does.
    void close(WindowId window) const;
    // Destroys the window from this connection, as another program may (xdotool windowclose).
    void destroy(WindowId window) const;
    // Sends the window's program the window manager's ping (_NET_WM_PING); tells whether the answer
    // came within `timeout`, i.e. whether the program is still handling its events.
    bool answersPing(WindowId window, milliseconds timeout) const;

    // Ends the X server with the signal, as a crash (SIGKILL) or a shutdown (SIGTERM) would, and
    // waits for it to go. This connection is closed first; nothing but the destructor may follow.
    void killServer(int signal) { server_.kill(signal); }

private:
    void startWindowManager();
    // Asks the window manager to focus the window and waits until it has the keyboard focus.
    void focus(WindowId window) const;
    // Asks the window manager to add one or two states (_NET_WM_STATE_...) to the window.
    void addState(WindowId window, const char* first, const char* second = nullptr) const;
    void sendToRoot(WindowId window, const char* messageType, const std::vector<long>& data) const;

    XServer server_;
    std::unique_ptr<ChildProcess> windowManager_;
    _XDisplay* display_;      // the server's connection
    mutable long pings_ = 0;  // numbers each ping, so that an answer is matched to its ping
};

// The viewer started on a desktop, once its window has appeared and shows something.
class Viewer {
public:
    static constexpr const char* title = "Our Direct3D Program";

    // Starts `binary` with `environment` ("NAME=value") set, and DISPLAY (the desktop's
    // viewerDisplayName()) and CONEVIEW_WINDOW_SYSTEM=x11 where it sets neither, and the
    // descriptors `fds` as ChildProcess gives them; throws std::runtime_error if no window with the
    // title shows lit pixels within 10 s.
    Viewer(const Desktop& desktop, const std::string& binary,
           const std::vector<std::string>& environment = {},
           const std::vector<std::pair<int, int>>& fds = {});

    ChildProcess& process() { return *process_; }
    WindowId window() const { return window_; }

private:
    std::unique_ptr<ChildProcess> process_;
    WindowId window_ = 0;
};

}  // namespace e2e
