// A private Wayland session for driving the real viewer from outside: weston nested in a private
// X server (its X11 backend, pixman rendering), which gives the compositor a real seat. Weston's
// output is an X window covering that server's screen, so its picture is read back through X and
// keys and clicks go in through XTest; weston hands them to the focused client. Weston places a
// new window where it likes, so the viewer's window is found in the picture: its inside is the
// only black area (the background, the title bar and its shadow are not pure black).
#pragma once

#include "x_server.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The size of weston's output, in pixels at scale 1.
struct OutputSize {
    int width = 1024;
    int height = 768;
};

// The height of weston's panel at scale 1, where it shows one.
inline constexpr int panelHeight = 32;

class Compositor {
public:
    static constexpr int width = OutputSize{}.width;
    static constexpr int height = OutputSize{}.height;

    // Starts weston on its own socket in a private XDG_RUNTIME_DIR, with the further arguments
    // (e.g. "--xwayland"), logging to logFile(); throws std::runtime_error, saying what it lacks,
    // when it does not come up within 10 s. An output of a `scale` above 1 has as many times the
    // pixels each way. With `panel`, the desktop shell shows its panel at the top, and counts as
    // up once it has drawn it.
    explicit Compositor(const std::vector<std::string>& arguments = {}, int scale = 1,
                        OutputSize output = {}, bool panel = false);
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // The entries that lead a client to this compositor: WAYLAND_DISPLAY and XDG_RUNTIME_DIR.
    std::vector<std::string> clientEnvironment() const;
    // The private X server weston shows its output on.
    const XServer& xServer() const { return server_; }
    // Weston's process, e.g. to measure the CPU time it spends.
    pid_t serverPid() const { return weston_->pid(); }
    // Where weston writes its log.
    std::filesystem::path logFile() const { return runtimeDirectory_ / "weston.log"; }

    // Weston's output as it is now, or the `area` of it.
    Image screen(std::optional<Rect> area = {}) const;
    // Presses a key, holds it for `hold` and releases it; it goes to the client with the keyboard
    // focus.
    void pressKey(const char* keysymName, milliseconds hold = milliseconds(0)) const
    {
        server_.pressKey(keysymName, hold);
    }
    // Presses the key, or releases it, alone: a key pressed stays down until released.
    void sendKey(const char* keysymName, bool pressed) const
    {
        server_.sendKey(keysymName, pressed);
    }
    // Presses the keys in order and releases them in the reverse order, as for a shortcut.
    void pressChord(const std::vector<const char*>& keysymNames) const
    {
        server_.pressChord(keysymNames);
    }
    // Clicks at (x, y) on the output.
    void click(int x, int y) const { server_.click(x, y); }

    // Ends weston with the signal and waits for it to go.
    void kill(int signal);

private:
    // What weston lacks to count as up, noting its output window; empty once it is up.
    std::string whatIsMissing();
    // Has weston follow the X pointer, and leaves it in a corner; false when weston does not draw
    // its pointer where the X pointer is, where it `drawsPointer` at all.
    bool bringPointerIn(bool drawsPointer);
    // Stops weston and removes its runtime folder.
    void end();

    XServer server_;
    int scale_;  // of weston's output
    bool panel_;
    std::filesystem::path runtimeDirectory_;
    std::unique_ptr<ChildProcess> weston_;
    WindowId output_ = 0;
};

// The rectangle of the one large black area in a picture of the output, the viewer's inside;
// nothing when there is none.
std::optional<Rect> findInside(const Image& screen);

struct Point {
    int x = 0;
    int y = 0;
};

// The viewer started on a compositor, once its window has appeared and shows something.
class WaylandViewer {
public:
    // Starts `binary` with only the compositor to connect to (no DISPLAY), plus `environment`
    // ("NAME=value"), and the descriptors `fds` as ChildProcess gives them; throws
    // std::runtime_error if no window shows lit pixels within 10 s.
    WaylandViewer(const Compositor& compositor, const std::string& binary,
                  const std::vector<std::string>& environment = {},
                  const std::vector<std::pair<int, int>>& fds = {});

    ChildProcess& process() { return *process_; }
    // Where the window's inside is on the output now; nothing if it is not shown.
    std::optional<Rect> inside() const { return findInside(compositor_.screen()); }
    // The window's inside as it is on the output now; nothing if it is not shown.
    std::optional<Image> capture() const;
    // What is at `area` of the output now, e.g. where the inside was found before: cheaper than
    // finding it again, to see more of the frames the viewer presents.
    Image capture(const Rect& area) const { return compositor_.screen(area); }

private:
    const Compositor& compositor_;
    std::unique_ptr<ChildProcess> process_;
};

}  // namespace e2e
