// Takes screenshots of the running viewer: by default the README's, the inside of its window in a
// private X session; with "x11-scale" and a scale (x11-scale1.5), the same at that desktop scale
// (CONEVIEW_SCALE) on a screen large enough; with "wayland" or "wayland-scale2", all of the output
// of a weston nested in Xvfb (at output scale 1 or 2) with the viewer's window and its title bar on
// it, to look at what users of a Wayland desktop see; with "x11-maximised" and "wayland-maximised",
// the whole 1280x1024 screen with the viewer's window maximised there, to compare how each window
// system stretches the picture. It lets the cone turn for a moment, writes a PNG file, and fails
// when no cone shows. The package test runs it on the installed viewer, by the name its menu entry
// starts.
// Usage: coneview_screenshot <viewer binary, or its name on PATH> <output.png>
//        [x11|x11-scale<scale>|wayland|wayland-scale2|x11-maximised|wayland-maximised]
#include "viewer_launch.h"
#include "wayland_session.h"
#include "x11_session.h"

#include <exception>
#include <functional>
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

constexpr std::pair<int, int> maximisedScreen{1280, 1024};

// Whether the window's inside comes to span the screen's width within a few seconds.
bool comesToWidth(const std::function<std::optional<e2e::Rect>()>& inside)
{
    return e2e::waitUntil(
        [&] {
            const std::optional<e2e::Rect> seen = inside();
            return seen && seen->x == 0 && seen->width == maximisedScreen.first;
        },
        std::chrono::seconds(5));
}

// The whole screen of a private X session, with the viewer's window maximised by the window
// manager.
e2e::Image maximisedOnX11(const std::string& binary)
{
    const e2e::Desktop desktop({}, {}, maximisedScreen);
    e2e::Viewer viewer(desktop, binary);
    desktop.maximise(viewer.window());
    if (!comesToWidth([&] { return desktop.clientRect(viewer.window()); }))
        throw std::runtime_error("the viewer's window was not maximised");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return desktop.captureScreen({0, 0, maximisedScreen.first, maximisedScreen.second});
}

// All of weston's output, with the viewer's window maximised by a double click on its caption.
e2e::Image maximisedOnWeston(const std::string& binary)
{
    const e2e::Compositor compositor({}, 1, {maximisedScreen.first, maximisedScreen.second});
    e2e::WaylandViewer viewer(compositor, binary);
    const std::optional<e2e::Rect> inside = viewer.inside();
    if (!inside)
        throw std::runtime_error("the viewer's window is not to be seen");
    for (int click = 0; click < 2; ++click)
        compositor.click(inside->x + 20, inside->y - 18);  // the caption, left of the title
    if (!comesToWidth([&] { return viewer.inside(); }))
        throw std::runtime_error("the viewer's window was not maximised");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return compositor.screen();
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string_view where = argc == 4 ? argv[3] : "x11";
    constexpr std::string_view x11Scale = "x11-scale";
    const bool x11 = where == "x11" || where.starts_with(x11Scale);
    const bool maximised = where == "x11-maximised" || where == "wayland-maximised";
    if (argc < 3 || argc > 4 ||
        (!x11 && !maximised && where != "wayland" && where != "wayland-scale2")) {
        std::cerr
            << "usage: " << argv[0]
            << " <viewer binary> <output.png> "
               "[x11|x11-scale<scale>|wayland|wayland-scale2|x11-maximised|wayland-maximised]\n";
        return 2;
    }
    try {
        const e2e::Image image =
            where == "x11-maximised"       ? maximisedOnX11(argv[1])
            : where == "wayland-maximised" ? maximisedOnWeston(argv[1])
            : x11 ? onX11(argv[1], where == "x11" ? "1" : where.substr(x11Scale.size()))
                  : onWeston(argv[1], where == "wayland" ? 1 : 2);
        if (!writePng(argv[2], image))
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
