/*
 * Opens a separate connection to the X server and works out how pixels for a given window must be
 * packed, or why they cannot be drawn. openX11Window() connects, then describe() goes from the
 * window to its visual, from there to a depth, and from the depth to a pixel format, filling the
 * X11Window on the way. An empty reason means success; otherwise the partly filled window is
 * dropped and its connection closes with it. takeEvents() and takesMemoryFiles() work on a
 * connection that is already open.
 */
#include "x11_window.h"

#include "driver.h"
#include "frame_callback_pacer.h"

#include <poll.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <string_view>

namespace present {
namespace {

// X's visual classes, by their number.
constexpr std::array<std::string_view, 6> visualClassNames = {
    "StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};

// The visual with this id, and its depth; nullptr when the server lists none.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t& depth)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d))
            for (auto visual = xcb_depth_visuals_iterator(d.data); visual.rem;
                 xcb_visualtype_next(&visual))
                if (visual.data->visual_id == id) {
                    // Written only on a match, so depth means nothing to the caller when nullptr
                    // comes back.
                    depth = d.data->depth;
                    return visual.data;
                }
    return nullptr;
}

// The pixmap format (bits a pixel, row padding) that images of the depth travel in.
const xcb_format_t* findFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    // Depth alone does not give the pixel size: depth 24 commonly travels in 32-bit pixels.
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format))
        if (format.data->depth == depth)
            return format.data;
    return nullptr;
}

// Fills in the window's depth and pixel format; the reason when they cannot be drawn.
std::string describe(X11Window& target)
{
    xcb_connection_t* connection = target.connection.get();
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, target.window), nullptr));
    // The null error argument above discards the X error, so a window id the server does not know
    // shows up here as an empty reply.
    if (!attributes)
        return "the X server does not describe the window";
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = findVisual(setup, attributes->visual, target.depth);
    const xcb_format_t* format = visual ? findFormat(setup, target.depth) : nullptr;
    if (!visual || !format)
        return "the X server does not describe the window's visual";
    const bool channels = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                          visual->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
    if (!channels) {
        // The class is a number from the server, so it is checked against the table before
        // indexing: 3 gives PseudoColor, 6 or more gives unknown.
        const std::string_view name =
            visual->_class < visualClassNames.size() ? visualClassNames[visual->_class] : "unknown";
        return "the window's visual is " + std::string(name) + " at depth " +
               std::to_string(target.depth) + ", without red, green and blue channels";
    }
    target.masks = {visual->red_mask, visual->green_mask, visual->blue_mask, format->bits_per_pixel,
                    setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST};
    // Rows are padded to a multiple of this many bits: five 24-bit pixels take 120 bits, and with
    // a pad of 32 the row occupies 128.
    target.scanlinePad = format->scanline_pad;
    const std::optional<PixelEncoder> encoder = PixelEncoder::of(target.masks);
    if (!encoder)
        return "the window's visual packs depth " + std::to_string(target.depth) + " in " +
               std::to_string(format->bits_per_pixel) + "-bit pixels in a way not drawn here";
    target.encoder = *encoder;
    return {};
}

}  // namespace

void Disconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);  // the server frees what we made on the connection
}

std::optional<X11Window> openX11Window(const char* displayName, std::uint32_t window,
                                       std::string& failure)
{
    X11Window target;
    // xcb_connect() returns an object even when it fails, so failure is asked for separately, and
    // the deleter disconnects it on either path.
    target.connection.reset(xcb_connect(displayName, nullptr));
    if (xcb_connection_has_error(target.connection.get())) {
        failure = "cannot open a connection of its own to the X server";
        return std::nullopt;
    }
    target.window = window;
    failure = describe(target);
    if (!failure.empty())
        return std::nullopt;
    return target;
}

void takeEvents(xcb_connection_t* connection,
                const std::function<void(const xcb_generic_event_t&)>& handle,
                std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // Events that xcb has already queued would not make the socket readable, so the queue is tried
    // before any wait in poll().
    Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection));
    if (!event && deadline) {
        pollfd socket{.fd = xcb_get_file_descriptor(connection), .events = POLLIN, .revents = 0};
        if (poll(&socket, 1, millisecondsUntil(*deadline)) > 0)
            event.reset(xcb_poll_for_event(connection));
    }
    // The events after the first come from the same read of the socket.
    for (; event; event.reset(xcb_poll_for_queued_event(connection)))
        handle(*event);
    // A lost connection also yields a null event, so only this check tells it from a quiet one.
    // Events received before the loss are handled first.
    if (xcb_connection_has_error(connection))
        leaveForLostDisplay("the X display");
}

bool takesMemoryFiles(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    // The minor version counts only within major version 1: 1.1 is refused, while 1.2 and 2.0
    // pass.
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 2));
}

}  // namespace present
