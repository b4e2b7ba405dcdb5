// A Wayland desktop as GNOME's or KDE's Wayland sessions are: weston with Xwayland beside it, so
// that a client finds both a Wayland socket and an X display. Weston writes its timeline to its
// log, so that its repaints can be counted from the compositor's own side.
#pragma once

#include "wayland_session.h"

#include <cstdint>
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

// The viewer on such a desktop, with no CONEVIEW_WINDOW_SYSTEM, plus `environment`: it chooses for
// itself.
class ViewerOnXwaylandDesktop : public WaylandViewer {
public:
    ViewerOnXwaylandDesktop(const WestonWithXwayland& desktop, const std::string& binary,
                            const std::vector<std::string>& environment = {},
                            const std::vector<std::pair<int, int>>& fds = {});
};

// The times, in nanoseconds on weston's presentation clock, at which weston finished a repaint of
// its output, from the timeline in its log (weston started with "--logger-scopes=log,timeline").
std::vector<std::int64_t> westonRepaints(const Compositor& compositor);

}  // namespace e2e
