// A Wayland desktop as GNOME's or KDE's Wayland sessions are: weston with Xwayland beside it, so
// that a client finds both a Wayland socket and an X display. Weston writes its timeline to its
// log, so that its repaints can be counted from the compositor's own side.
#pragma once

#include "wayland_session.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace e2e {

class WestonWithXwayland {
public:
    // Starts weston with Xwayland; throws std::runtime_error when Xwayland's display is not
    // announced within 10 s.
    WestonWithXwayland();

    const Compositor& compositor() const { return compositor_; }
    pid_t serverPid() const { return compositor_.serverPid(); }
    // The X display Xwayland listens on, e.g. ":1".
    const std::string& xDisplay() const { return xDisplay_; }
    // What a client of this desktop finds: WAYLAND_DISPLAY, XDG_RUNTIME_DIR and DISPLAY.
    std::vector<std::string> clientEnvironment() const;

private:
    Compositor compositor_;
    std::string xDisplay_;
};

// The viewer on such a desktop, with no SDL_VIDEODRIVER, plus `environment`: it chooses for itself.
class ViewerOnXwaylandDesktop : public WaylandViewer {
public:
    ViewerOnXwaylandDesktop(const WestonWithXwayland& desktop, const std::string& binary,
                            const std::vector<std::string>& environment = {},
                            const std::vector<std::pair<int, int>>& fds = {});
};

// The times, in nanoseconds on weston's presentation clock, at which weston finished a repaint of
// its output, from the timeline in its log (weston started with "--logger-scopes=log,timeline").
std::vector<std::int64_t> westonRepaints(const Compositor& compositor);

// The times, in nanoseconds, of the frames in a frame log of the viewer (CONEVIEW_FRAME_LOG),
// and how many of them carry the compositor's presentation feedback.
struct FrameLog {
    std::vector<std::int64_t> times;
    int feedback = 0;
};
FrameLog readFrameLog(const std::string& path);

// Events per second between the first and the last of `times`.
double ratePerSecond(std::span<const std::int64_t> times);

}  // namespace e2e
