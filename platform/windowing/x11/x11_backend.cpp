#include "x11_backend.h"

#include "driver.h"

#include <present/backend.h>
#include <present/damage_history.h>
#include <present/pixel_format.h>

#include <unistd.h>
#include <xcb/present.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <array>

namespace windowing {

using present::Buffer;
using present::FrameSign;
using present::FrameSigns;
using present::imageStride;
using present::isNativeXrgb;
using present::PresentBackend;
using present::PresentMode;
using present::Rect;
using present::RectList;
using present::Size;
using present::WindowContents;

namespace {

// Present's major opcode when the server has the extension (and the XFixes regions its requests
// take); 0 otherwise. Both must be asked for their version before use.
std::uint8_t presentOpcode(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* present =
        xcb_get_extension_data(connection, &xcb_present_id);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!present || !present->present || !fixes || !fixes->present)
        return 0;
    const auto presentVersion = xcb_present_query_version(connection, 1, 0);
    const auto fixesVersion = xcb_xfixes_query_version(connection, 2, 0);
    const Reply<xcb_present_query_version_reply_t> presentReply(
        xcb_present_query_version_reply(connection, presentVersion, nullptr));
    const Reply<xcb_xfixes_query_version_reply_t> fixesReply(
        xcb_xfixes_query_version_reply(connection, fixesVersion, nullptr));
    return presentReply && fixesReply && fixesReply->major_version >= 2 ? present->major_opcode : 0;
}

// Sets the region to the damaged rectangles, of which there are at most a RectList's capacity.
xcb_void_cookie_t setRegion(xcb_connection_t* connection, std::uint32_t region,
                            std::span<const Rect> damage)
{
    std::array<xcb_rectangle_t, RectList::capacity> rectangles{};
    const std::size_t count = std::min(damage.size(), rectangles.size());
    for (std::size_t i = 0; i < count; ++i)
        rectangles[i] = {static_cast<std::int16_t>(damage[i].x),
                         static_cast<std::int16_t>(damage[i].y),
                         static_cast<std::uint16_t>(damage[i].width),
                         static_cast<std::uint16_t>(damage[i].height)};
    return xcb_xfixes_set_region(connection, region, static_cast<std::uint32_t>(count),
                                 rectangles.data());
}

}  // namespace

ServerSegments::Handle ServerSegments::attach(int file, int width, int height)
{
    const int sent = dup(file);  // xcb closes the descriptor it sends
    if (sent < 0)
        return 0;
    const Handle segment = xcb_generate_id(connection);
    // A pixmap may be drawn on, so the server takes its memory writable.
    const std::uint8_t readOnly = withPixmaps ? 0 : 1;
    const Reply<xcb_generic_error_t> error(xcb_request_check(
        connection, xcb_shm_attach_fd_checked(connection, segment, sent, readOnly)));
    if (error)
        return 0;
    if (!withPixmaps)
        return segment;
    const std::uint32_t pixmap = xcb_generate_id(connection);
    const Reply<xcb_generic_error_t> refused(xcb_request_check(
        connection,
        xcb_shm_create_pixmap_checked(connection, pixmap, root, static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), depth, segment, 0)));
    if (refused) {
        requests->sent(xcb_shm_detach(connection, segment).sequence);
        return 0;
    }
    pixmaps.emplace_back(segment, pixmap);
    return segment;
}

void ServerSegments::detach(Handle segment)
{
    if (const std::uint32_t pixmap = pixmapOf(segment)) {
        requests->sent(xcb_free_pixmap(connection, pixmap).sequence);
        std::erase(pixmaps, std::pair{segment, pixmap});
    }
    requests->sent(xcb_shm_detach(connection, segment).sequence);
}

std::uint32_t ServerSegments::pixmapOf(Handle segment) const
{
    for (const auto& [under, pixmap] : pixmaps)
        if (under == segment)
            return pixmap;
    return 0;
}

ServerSegments::Handle ServerSegments::segmentOf(std::uint32_t pixmap) const
{
    for (const auto& [segment, over] : pixmaps)
        if (over == pixmap)
            return segment;
    return 0;
}

std::unique_ptr<X11Backend> X11Backend::open(X11PresentTarget target,
                                             std::shared_ptr<WindowContents> contents,
                                             PresentMode mode, ShowingSize showingSize)
{
    xcb_connection_t* connection = target.connection->xcb();
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    const Extensions extensions{
        .shmCompletion = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION),
        .present = presentOpcode(connection)};
    const bool paced = extensions.present != 0 && mode == PresentMode::everyRetrace;
    std::unique_ptr<X11Backend> backend(new X11Backend(target.connection, target.window,
                                                       target.depth, std::move(contents),
                                                       extensions, paced, std::move(showingSize)));
    backend->scale_ = ServerScale::open(target, backend->contents(), backend->sent_);
    // Frames the server scales go out of their segments in ShmPutImage; paced, the server's
    // scaled frame is then presented at the next retrace.
    backend->server_.withPixmaps = extensions.present != 0 && !backend->scale_;
    if (backend->scale_ && paced)
        backend->scale_->throughPresent();
    if (!isNativeXrgb(target.masks)) {
        backend->encoded_.emplace(target.encoder);
        backend->bitsPerPixel_ = target.masks.bitsPerPixel;
        backend->scanlinePad_ = target.scanlinePad;
    }
    return backend;
}

X11Backend::X11Backend(std::shared_ptr<X11Connection> x11, std::uint32_t window, std::uint8_t depth,
                       std::shared_ptr<WindowContents> contents, Extensions extensions, bool paced,
                       ShowingSize showingSize)
    : PresentBackend(std::move(contents)), x11_(std::move(x11)), connection_(x11_->xcb()),
      showingSize_(std::move(showingSize)), window_(window), context_(xcb_generate_id(connection_)),
      update_(xcb_generate_id(connection_)), presentEvents_(xcb_generate_id(connection_)),
      extensions_(extensions),
      server_{connection_, &sent_, x11_->screen().root, depth, extensions.present != 0, {}},
      buffers_(server_), refresh_(*x11_, window), paced_(paced)
{
    // One pixmap at most for each buffer: the pool may grow late (a slow server holds every
    // buffer), and a frame that attaches a buffer then allocates nothing.
    server_.pixmaps.reserve(Buffers::capacity);
    sent_.sent(xcb_create_gc(connection_, context_, window_, 0, nullptr).sequence);
    if (extensions_.present != 0) {
        sent_.sent(xcb_xfixes_create_region(connection_, update_, 0, nullptr).sequence);
        sent_.sent(xcb_present_select_input(connection_, presentEvents_, window_,
                                            XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY |
                                                XCB_PRESENT_EVENT_MASK_IDLE_NOTIFY)
                       .sequence);
    }
    x11_->claim(this, [this](const xcb_generic_event_t& event) { return claim(event); });
}

X11Backend::~X11Backend()
{
    // The connection goes on for the driver: free what this backend made on it. The buffers'
    // segments and pixmaps go with the pool, after this.
    x11_->unclaim(this);
    xcb_free_gc(connection_, context_);
    if (extensions_.present != 0) {
        xcb_present_select_input(connection_, presentEvents_, window_, 0);
        xcb_xfixes_destroy_region(connection_, update_);
    }
}

std::optional<Size> beginFrame(X11Connection& connection, SentRequests& sent,
                               const ShowingSize& showingSize)
{
    connection.readAnswers();
    sent.handledBefore(connection.handledThrough());
    return showingSize();
}

bool claimError(X11Connection& connection, const SentRequests& sent, const WindowContents& contents,
                const xcb_generic_error_t& error)
{
    if (!sent.owns(error.full_sequence))
        return false;
    if (contents.open())
        connection.answerError(error);
    return true;
}

std::optional<Buffer> X11Backend::acquire(int imageWidth, int imageHeight, std::string& failure)
{
    const std::optional<Size> size = beginFrame(*x11_, sent_, showingSize_);
    if (!size)
        return Buffer{};  // nothing would show
    showing_ = *size;
    const int width = scale_ ? imageWidth : size->width;
    const int height = scale_ ? imageHeight : size->height;
    acquiredSize_ = {width, height};
    // The server reports each buffer done with; a window off every screen may be slow to, and is
    // waited for two refresh periods at most.
    acquired_ =
        buffers_.acquireBefore(width, height, Clock::now() + 2 * refresh_.period(),
                               [&](Clock::time_point deadline) { return waitForEvents(deadline); });
    if (acquired_ && encoded_)
        return encoded_->acquire(width, height);  // encoded into the segment when shown
    if (acquired_)
        return Buffer{{acquired_->pixels().data(), width, height, width}, acquired_->age()};
    if (buffers_.failed()) {
        failure = "the X server cannot share memory for a frame";
        return std::nullopt;
    }
    return Buffer{};  // the server holds every buffer: this frame is left out
}

bool X11Backend::show(std::span<const Rect> damage, std::uint64_t frame, std::string&)
{
    frame_ = frame;
    if (encoded_ && !damage.empty())
        encoded_->encodeChanges(acquired_->age(), damage,
                                reinterpret_cast<std::byte*>(acquired_->pixels().data()),
                                imageStride(acquiredSize_.width, bitsPerPixel_, scanlinePad_));
    if (scale_) {
        showScaled(damage);
    } else if (paced_) {
        presentAtNextRetrace(server_.pixmapOf(acquired_->handle()), damage);
        if (!damage.empty())
            buffers_.submitted(*acquired_);
    } else if (!damage.empty()) {
        putImage(damage, window_);
    }
    xcb_flush(connection_);
    if (xcb_connection_has_error(connection_))
        leaveForLostDisplay("the X display");
    return true;
}

void X11Backend::showScaled(std::span<const Rect> damage)
{
    const Rect whole{0, 0, acquiredSize_.width, acquiredSize_.height};
    const std::uint32_t image = scale_->pixmapFor(whole.width, whole.height);
    if (scale_->fresh() || !damage.empty())
        putImage(scale_->fresh() ? std::span<const Rect>(&whole, 1) : damage, image);
    const ServerScale::Shown shown = scale_->show(damage, showing_);
    if (paced_)
        presentAtNextRetrace(shown.pixmap, shown.changed);
}

void X11Backend::putImage(std::span<const Rect> damage, std::uint32_t drawable)
{
    const auto width = static_cast<std::uint16_t>(acquiredSize_.width);
    const auto height = static_cast<std::uint16_t>(acquiredSize_.height);
    const auto segment = acquired_->handle();
    for (const Rect& rect : damage) {
        const bool last = &rect == &damage.back();  // the server reports the segment read
        sent_.sent(xcb_shm_put_image(
                       connection_, drawable, context_, width, height,
                       static_cast<std::uint16_t>(rect.x), static_cast<std::uint16_t>(rect.y),
                       static_cast<std::uint16_t>(rect.width),
                       static_cast<std::uint16_t>(rect.height), static_cast<std::int16_t>(rect.x),
                       static_cast<std::int16_t>(rect.y), server_.depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                       last, segment, 0)
                       .sequence);
    }
    buffers_.submitted(*acquired_);
}

void X11Backend::presentAtNextRetrace(std::uint32_t pixmap, std::span<const Rect> damage)
{
    xcb_connection_t* connection = connection_;
    // With a divisor of 1, at the first retrace count past the current one. A frame sent while
    // the last one still awaits that retrace (a window off every screen, whose retraces come
    // slowly or not at all) is shown at the same retrace, after it: the server drops a frame
    // queued for the same count only for a later one without an update region, and every frame
    // here has one, so each is copied, completes and reports its pixmap idle. (Xvfb counts a
    // retrace from half a period before it comes, so a frame sent in the second half of a period
    // is shown a period later: the late start tells that from its first frame shown so.)
    constexpr std::uint64_t target = 0;
    constexpr std::uint64_t divisor = 1;
    constexpr std::uint64_t remainder = 0;
    const auto serial = static_cast<std::uint32_t>(frame_);
    if (pixmap == 0 || damage.empty()) {
        sent_.sent(xcb_present_notify_msc(connection, window_, serial, target, divisor, remainder)
                       .sequence);
    } else {
        sent_.sent(setRegion(connection, update_, damage).sequence);
        sent_.sent(xcb_present_pixmap(connection, window_, pixmap, serial, XCB_NONE, update_, 0, 0,
                                      XCB_NONE, XCB_NONE, XCB_NONE, XCB_PRESENT_OPTION_NONE, target,
                                      divisor, remainder, 0, nullptr)
                       .sequence);
    }
}

FrameSigns X11Backend::signs() const
{
    if (!paced_)
        return {};
    return {.sign = FrameSign::completion, .shownTimes = true};
}

bool X11Backend::waitForEvents(Clock::time_point deadline)
{
    x11_->read(deadline);  // a refusal ends the process
    return !quitPending();
}

bool X11Backend::claim(const xcb_generic_event_t& event)
{
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == 0)
        return claimError(*x11_, sent_, contents(),
                          reinterpret_cast<const xcb_generic_error_t&>(event));
    if (type == extensions_.shmCompletion) {
        const auto& completion = reinterpret_cast<const xcb_shm_completion_event_t&>(event);
        if (completion.drawable != window_ && !(scale_ && completion.drawable == scale_->pixmap()))
            return false;
        buffers_.released(completion.shmseg);
    } else if (type == XCB_GE_GENERIC && extensions_.present != 0 &&
               reinterpret_cast<const xcb_ge_generic_event_t&>(event).extension ==
                   extensions_.present) {
        // Complete and idle events carry the selection they answer at the same place.
        if (reinterpret_cast<const xcb_present_complete_notify_event_t&>(event).event !=
            presentEvents_)
            return false;
        handlePresentEvent(event);
    } else {
        return false;
    }
    return true;
}

void X11Backend::handlePresentEvent(const xcb_generic_event_t& event)
{
    switch (reinterpret_cast<const xcb_ge_generic_event_t&>(event).event_type) {
    case XCB_PRESENT_COMPLETE_NOTIFY: {
        const auto& complete = reinterpret_cast<const xcb_present_complete_notify_event_t&>(event);
        // The serial is the frame's number, cut to 32 bits; on Linux the server's UST is
        // CLOCK_MONOTONIC in microseconds.
        const std::uint64_t frame =
            frame_ -
            static_cast<std::uint32_t>(static_cast<std::uint32_t>(frame_) - complete.serial);
        if (signals_)
            signals_->shown(frame,
                            {.at = Clock::time_point(std::chrono::microseconds(complete.ust)),
                             .count = complete.msc,
                             .onScreen = complete.mode != XCB_PRESENT_COMPLETE_MODE_SKIP});
        break;
    }
    case XCB_PRESENT_IDLE_NOTIFY: {
        const std::uint32_t pixmap =
            reinterpret_cast<const xcb_present_idle_notify_event_t&>(event).pixmap;
        if (!scale_ || !scale_->released(pixmap))
            buffers_.released(server_.segmentOf(pixmap));
        break;
    }
    default:
        break;
    }
}

}  // namespace windowing
