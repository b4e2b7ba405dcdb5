/*
 * Puts frames on an X11 window from shared-memory segments that pass back and forth between a pool
 * and the server. acquire() first collects what the server has finished with and picks a free
 * segment; show() then sends the damage and marks that segment submitted. It comes back through
 * takeEvents() during a later acquire(). Errors arrive just as late, so a refused frame makes a
 * later acquire() fail, not the show() that sent it.
 */
#include "x11_backend.h"

#include "display.h"

#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace present {

ServerSegments::Handle ServerSegments::attach(int file, int, int) const
{
    const int sent = dup(file);  // xcb closes the descriptor it sends
    if (sent < 0)
        return 0;
    const Handle segment = xcb_generate_id(connection);
    // Waits for the server's answer, so a refused segment is known before it is drawn into. The
    // final 1 attaches it read-only on the server's side.
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, sent, 1)));
    return error ? 0 : segment;
}

void ServerSegments::detach(Handle segment) const
{
    xcb_shm_detach(connection, segment);
}

// The server must have MIT-SHM, as its extension data is read here: the completion event's number
// is assigned by the server and known only at run time. The connection is initialised first
// because the later members are built from it.
X11Backend::X11Backend(X11Window target)
    : connection_(std::move(target.connection)), window_(target.window),
      context_(xcb_generate_id(connection_.get())), depth_(target.depth),
      completionEvent_(xcb_get_extension_data(connection_.get(), &xcb_shm_id)->first_event +
                       XCB_SHM_COMPLETION),
      server_{connection_.get()}, buffers_(server_)
{
    if (!isNativeXrgb(target.masks)) {
        encoded_.emplace(target.encoder);
        bitsPerPixel_ = target.masks.bitsPerPixel;
        scanlinePad_ = target.scanlinePad;
    }
    xcb_create_gc(connection_.get(), context_, window_, 0, nullptr);
}

// Members are destroyed in reverse order of declaration, so the pool goes while the connection
// that detach() uses is still open.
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
    // No buffer without failed() means the segments are all in use, which a completion event can
    // cure. After a failure there may be none to wait for, so the loop ends.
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
    if (encoded_)
        return encoded_->acquire(width, height);  // encoded into the segment when shown
    return Buffer{{acquired_->pixels().data(), width, height, width}, acquired_->age()};
}

bool X11Backend::show(SDL_Window*, std::span<const SDL_Rect> damage, std::string&)
{
    if (damage.empty())
        return true;  // nothing sent, so nothing will come back to release the segment
    xcb_connection_t* connection = connection_.get();
    const auto width = static_cast<std::uint16_t>(acquired_->width());
    const auto height = static_cast<std::uint16_t>(acquired_->height());
    if (encoded_)
        encoded_->encodeChanges(acquired_->age(), damage,
                                reinterpret_cast<std::byte*>(acquired_->pixels().data()),
                                imageStride(width, bitsPerPixel_, scanlinePad_));
    for (const SDL_Rect& rect : damage) {
        // The server handles requests in order, so one completion event covers the whole frame: of
        // three rectangles, only the third asks for it.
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
        // The top bit marks an event sent by another client and is masked off, so 193 and 65 both
        // compare as 65.
        if ((event->response_type & 0x7F) == completionEvent_) {
            buffers_.released(reinterpret_cast<xcb_shm_completion_event_t*>(event.get())->shmseg);
        } else if (event->response_type == 0) {
            const auto* error = reinterpret_cast<xcb_generic_error_t*>(event.get());
            failure =
                "the X server refused a frame (error " + std::to_string(error->error_code) + ")";
            refused = true;
        }
    }
    // A waiting call returns null when the connection breaks. Without this check acquire() would
    // see no refusal and no free segment, and loop forever.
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
