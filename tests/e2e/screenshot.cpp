// Takes screenshots of the running viewer: by default the README's, the inside of its window in a
// private X session; with "x11-scale" and a scale (x11-scale1.5), the same at that desktop scale
// (CONEVIEW_SCALE) on a screen large enough; with "wayland" or "wayland-scale2", all of the output
// of a weston nested in Xvfb (at output scale 1 or 2) with the viewer's window and its title bar on
// it, to look at what users of a Wayland desktop see. It lets the cone turn for a moment, writes a
// PNG file, and fails when no cone shows. The package test runs it on the installed viewer, by the
// name its menu entry starts.
// Usage: coneview_screenshot <viewer binary, or its name on PATH> <output.png>
//        [x11|x11-scale<scale>|wayland|wayland-scale2]
#include "viewer_launch.h"
#include "wayland_session.h"
#include "x11_session.h"

#include <exception>
#include <iostream>
#include <string_view>
#include <thread>

namespace {

// The inside of the viewer's window in a private X session, at the desktop's scale given.
e2e::Image onX11(const std::string& binary, std::string_view scale)
{
    const e2e::Desktop desktop({}, {}, {2560, 1600});
    e2e::Viewer viewer(desktop, binary, {"CONEVIEW_SCALE=" + std::string(scale)});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<e2e::Image> image = desktop.capture(viewer.window());
    if (!image)
        throw std::runtime_error("the viewer's window cannot be read");
    if (!e2e::showsConeInMiddle(*image))
        throw std::runtime_error("the viewer's window shows no cone");
    return *image;
}

// All of weston's output with the viewer's window on it.
e2e::Image onWeston(const std::string& binary, int scale)
{
    const e2e::Compositor compositor({}, scale);
    e2e::WaylandViewer viewer(compositor, binary);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::optional<e2e::Image> inside = viewer.capture();
    if (!inside || !e2e::showsConeInMiddle(*inside))
        throw std::runtime_error("the viewer's window shows no cone");
    return compositor.screen();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view where = argc == 4 ? argv[3] : "x11";
    constexpr std::string_view x11Scale = "x11-scale";
    const bool x11 = where == "x11" || where.starts_with(x11Scale);
    if (argc < 3 || argc > 4 || (!x11 && where != "wayland" && where != "wayland-scale2")) {
        std::cerr
            << "usage: " << argv[0]
            << " <viewer binary> <output.png> [x11|x11-scale<scale>|wayland|wayland-scale2]\n";
        return 2;
    }
    try {
        const e2e::Image image =
            x11 ? onX11(argv[1], where == "x11" ? "1" : where.substr(x11Scale.size()))
                : onWeston(argv[1], where == "wayland" ? 1 : 2);
        if (!writePng(argv[2], image))
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
