#include "x11_backend.h"

#include "display.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

namespace present {
namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// SDL's X11 display and window for the window; false when it is not on X11.
bool x11Info(SDL_Window* window, SDL_SysWMinfo& info)
{
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
           info.info.x11.display && info.info.x11.window;
}

// Tells whether the server maps memory files as shared segments (MIT-SHM 1.2).
bool takesMemoryFiles(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return false;
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 2));
}

// Tells whether a visual keeps red, green and blue in the bytes of an XRGB pixel. A DirectColor
// visual (Xvfb's default) passes each channel through its colormap, as SDL's surface has it too.
bool isXrgb(const xcb_visualtype_t& visual)
{
    const bool channelsApart = visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                               visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
    return channelsApart && visual.red_mask == 0xFF0000 && visual.green_mask == 0x00FF00 &&
           visual.blue_mask == 0x0000FF;
}

// The window's depth when its pixels are XRGB in 32 bits, in this machine's byte order; 0
// otherwise.
std::uint8_t xrgbDepthOf(xcb_connection_t* connection, xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr));
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry)
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const auto hostOrder = std::endian::native == std::endian::little ? XCB_IMAGE_ORDER_LSB_FIRST
                                                                      : XCB_IMAGE_ORDER_MSB_FIRST;
    bool xrgbVisual = false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem;
             xcb_depth_next(&depth))
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
                 xcb_visualtype_next(&visual))
                if (visual.data->visual_id == attributes->visual)
                    xrgbVisual = depth.data->depth == geometry->depth && isXrgb(*visual.data);
    bool fourBytes = false;
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format))
        if (format.data->depth == geometry->depth)
            fourBytes = format.data->bits_per_pixel == 32;
    return xrgbVisual && fourBytes && setup->image_byte_order == hostOrder ? geometry->depth : 0;
}

}  // namespace

ServerSegments::Handle ServerSegments::attach(int file, int, int) const
{
    const int sent = dup(file);  // xcb closes the descriptor it sends
    if (sent < 0)
        return 0;
    const Handle segment = xcb_generate_id(connection);
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, sent, 1)));
    return error ? 0 : segment;
}

void ServerSegments::detach(Handle segment) const
{
    xcb_shm_detach(connection, segment);
}

void X11Backend::Disconnect::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);  // the server frees our segments and graphics context
}

std::unique_ptr<X11Backend> X11Backend::open(SDL_Window* window)
{
    SDL_SysWMinfo info{};
    if (!x11Info(window, info))
        return nullptr;
    std::unique_ptr<xcb_connection_t, Disconnect> connection(
        xcb_connect(XDisplayString(info.info.x11.display), nullptr));
    if (xcb_connection_has_error(connection.get()) || !takesMemoryFiles(connection.get()))
        return nullptr;
    const auto target = static_cast<xcb_window_t>(info.info.x11.window);
    const std::uint8_t depth = xrgbDepthOf(connection.get(), target);
    if (depth == 0)
        return nullptr;
    const std::uint8_t completion =
        xcb_get_extension_data(connection.get(), &xcb_shm_id)->first_event + XCB_SHM_COMPLETION;
    return std::unique_ptr<X11Backend>(
        new X11Backend(connection.release(), target, depth, completion));
}

X11Backend::X11Backend(xcb_connection_t* connection, std::uint32_t window, std::uint8_t depth,
                       std::uint8_t completionEvent)
    : connection_(connection), window_(window), context_(xcb_generate_id(connection)),
      depth_(depth), completionEvent_(completionEvent), server_{connection}, buffers_(server_)
{
    xcb_create_gc(connection, context_, window_, 0, nullptr);
}

X11Backend::~X11Backend() = default;

std::optional<Buffer> X11Backend::acquire(SDL_Window* window, std::string& failure)
{
    if (!takeEvents(false, failure))
        return std::nullopt;
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window, &width, &height);
    if (!isShown(window) || width <= 0 || height <= 0)
        return Buffer{};  // nothing would show
    acquired_ = buffers_.acquire(width, height);
    while (!acquired_ && !buffers_.failed()) {
        // The server still reads every segment; it reports each as done.
        if (!takeEvents(true, failure))
            return std::nullopt;
        acquired_ = buffers_.acquire(width, height);
    }
    if (!acquired_) {
        failure = "the X server cannot share memory for a frame";
        return std::nullopt;
    }
    return Buffer{{acquired_->pixels().data(), width, height, width}, acquired_->age()};
}

bool X11Backend::show(SDL_Window*, std::span<const SDL_Rect> damage, std::string&)
{
    if (damage.empty())
        return true;  // nothing sent, so nothing will come back to release the segment
    xcb_connection_t* connection = connection_.get();
    const auto width = static_cast<std::uint16_t>(acquired_->width());
    const auto height = static_cast<std::uint16_t>(acquired_->height());
    for (const SDL_Rect& rect : damage) {
        const bool last = &rect == &damage.back();  // the server reports the segment read
        xcb_shm_put_image(connection, window_, context_, width, height,
                          static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
                          static_cast<std::uint16_t>(rect.w), static_cast<std::uint16_t>(rect.h),
                          static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                          depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, last, acquired_->handle(), 0);
    }
    xcb_flush(connection);
    leaveIfLost();
    buffers_.submitted(*acquired_);
    return true;
}

bool X11Backend::takeEvents(bool wait, std::string& failure)
{
    xcb_connection_t* connection = connection_.get();
    bool refused = false;
    // One read of the socket: the events after the first are already queued.
    for (Reply<xcb_generic_event_t> event(wait ? xcb_wait_for_event(connection)
                                               : xcb_poll_for_event(connection));
         event; event.reset(xcb_poll_for_queued_event(connection))) {
        if ((event->response_type & 0x7F) == completionEvent_) {
            buffers_.released(reinterpret_cast<xcb_shm_completion_event_t*>(event.get())->shmseg);
        } else if (event->response_type == 0) {
            const auto* error = reinterpret_cast<xcb_generic_error_t*>(event.get());
            failure =
                "the X server refused a frame (error " + std::to_string(error->error_code) + ")";
            refused = true;
        }
    }
    leaveIfLost();
    if (refused) {
        // A refused image is never reported read: once the server has handled every request sent
        // so far, no segment is in use any more.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        buffers_.releasedAll();
    }
    return !refused;
}

void X11Backend::leaveIfLost() const
{
    if (xcb_connection_has_error(connection_.get()))
        leaveForLostDisplay("the X display");
}

}  // namespace present
