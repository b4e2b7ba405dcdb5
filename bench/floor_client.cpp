// The floor of a paced X client: a mapped 800x600 window and one PresentNotifyMSC a retrace,
// nothing drawn. Each completion asks for the next retrace, so the program and its X server do
// only what pacing by Present costs. With a log file named, it appends a line for each retrace in
// the viewer's frame log format, so that the figures count its frames as the viewer's.
// Usage: floor_client [frame log]; it runs until a signal ends it.
#include "retrace_wait.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>

namespace {

// Makes and maps an 800x600 window on the first screen, titled so that it can be told apart.
xcb_window_t showWindow(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t background = screen->black_pixel;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 800, 600, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL,
                      &background);
    constexpr const char title[] = "floor client";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(connection, window);
    return window;
}

}  // namespace

int main(int argc, char** argv)
{
    std::FILE* log = argc > 1 ? std::fopen(argv[1], "a") : nullptr;
    if (argc > 1 && !log)
        bench::fail("floor_client", "cannot open the frame log");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        bench::fail("floor_client", "cannot connect to the X server");
    bench::RetraceWait retraces(connection, showWindow(connection));
    for (;;)
        bench::logShown(log, retraces.next());
}
