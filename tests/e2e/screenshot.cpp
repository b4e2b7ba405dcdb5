// Takes the README's screenshot: starts the viewer in a private X session, lets the cone turn for
// a moment, and writes the inside of its window as a PNG file; fails when the window shows no cone.
// The package test runs it on the installed viewer, by the name its menu entry starts.
// Usage: coneview_screenshot <viewer binary, or its name on PATH> <output.png>
#include "x11_session.h"

#include <exception>
#include <iostream>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " <viewer binary> <output.png>\n";
        return 2;
    }
    try {
        const e2e::Desktop desktop;
        e2e::Viewer viewer(desktop, argv[1]);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::optional<e2e::Image> image = desktop.capture(viewer.window());
        if (!image)
            throw std::runtime_error("the viewer's window cannot be read");
        if (!e2e::showsConeInMiddle(*image))
            throw std::runtime_error("the viewer's window shows no cone");
        if (!writePng(argv[2], *image))
            throw std::runtime_error(std::string("cannot write ") + argv[2]);
    } catch (const std::exception& error) {
        std::cerr << argv[0] << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}
