// An X server that is Xwayland under a nested weston, for X11 clients on a Wayland desktop: weston
// (its X11 backend, pixman rendering) runs on a private Xvfb with --xwayland, and the X display it
// announces in its log takes the clients. Weston's output is read back through the Xvfb.
#pragma once

#include "x_server.h"

#include <filesystem>
#include <memory>
#include <string>

namespace e2e {

class XwaylandOnWeston {
public:
    static constexpr int width = 1024;
    static constexpr int height = 768;

    // Starts weston with Xwayland; throws std::runtime_error when it does not announce its X
    // display within 10 s.
    XwaylandOnWeston();
    ~XwaylandOnWeston();
    XwaylandOnWeston(const XwaylandOnWeston&) = delete;
    XwaylandOnWeston& operator=(const XwaylandOnWeston&) = delete;

    // The entries that lead a client to Xwayland and to weston: DISPLAY, WAYLAND_DISPLAY and
    // XDG_RUNTIME_DIR.
    std::vector<std::string> clientEnvironment() const;
    // Weston's output as it is now.
    Image screen() const;

private:
    XServer server_;
    std::filesystem::path runtimeDirectory_;
    std::unique_ptr<ChildProcess> weston_;
    std::string xDisplay_;
};

}  // namespace e2e
