/*
 * Sends frames to the X server inside the requests themselves, as filled rectangles and bands of
 * pixels. A frame begins in acquire, which picks the window or, when the server scales, a pixmap
 * as the target; show then plans the requests, sends them within the room the connection promises,
 * and ends with a request that has a reply. waitForEvents collects those replies and reports the
 * frames as answered. Requests with no reply have their sequence numbers kept in sent_, by which
 * errors are claimed.
 */
#include "x11_image_backend.h"

#include "driver.h"

#include <poll.h>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace windowing {

using present::Buffer;
using present::imageStride;
using present::PresentBackend;
using present::Rect;
using present::Size;
using present::WindowContents;

namespace {

// The bytes of a PutImage request before its image.
constexpr std::size_t putImageHeader = 24;
// The bytes of a ChangeGC request of the foreground, and of a PolyFillRectangle request before
// its rectangles and of each rectangle.
constexpr std::size_t changeForeground = 16;
constexpr std::size_t fillHeader = 12;
constexpr std::size_t filledRectangle = 8;

}  // namespace

// xcb gives the longest request in units of four bytes: 65535 units are 262140 bytes, which leaves
// 262116 for an image after its header.
X11ImageBackend::X11ImageBackend(X11PresentTarget target, std::shared_ptr<WindowContents> contents,
                                 ShowingSize showingSize)
    : PresentBackend(std::move(contents)), x11_(std::move(target.connection)),
      connection_(x11_->xcb()), showingSize_(std::move(showingSize)), window_(target.window),
      context_(xcb_generate_id(connection_)), depth_(target.depth),
      bitsPerPixel_(target.masks.bitsPerPixel), scanlinePad_(target.scanlinePad),
      largestImage_(std::size_t{xcb_get_maximum_request_length(connection_)} * 4 - putImageHeader),
      cost_{.header = putImageHeader, .bitsPerPixel = bitsPerPixel_, .scanlinePad = scanlinePad_},
      fillCost_{.perRectangle = filledRectangle, .perColour = changeForeground + fillHeader},
      refresh_(*x11_, window_), frame_(target.encoder)
{
    sent_.sent(xcb_create_gc(connection_, context_, window_, 0, nullptr).sequence);
    target.connection = x11_;  // moved into x11_ above
    scale_ = ServerScale::open(target, this->contents(), sent_);
    // The callback holds `this`, so the destructor must unclaim it. A response_type of 0 marks an
    // error among xcb's events.
    x11_->claim(this, [this](const xcb_generic_event_t& event) {
        return event.response_type == 0 &&
               claimError(*x11_, sent_, this->contents(),
                          reinterpret_cast<const xcb_generic_error_t&>(event));
    });
}

X11ImageBackend::~X11ImageBackend()
{
    x11_->unclaim(this);
    xcb_free_gc(connection_, context_);
    // Replies nobody will fetch would otherwise stay queued in xcb for as long as the connection
    // lives.
    for (const Awaited& awaited : awaited_)
        xcb_discard_reply(connection_, awaited.request);
}

std::optional<Buffer> X11ImageBackend::acquire(int imageWidth, int imageHeight, std::string&)
{
    const std::optional<Size> size = beginFrame(*x11_, sent_, showingSize_);
    // An empty buffer rather than nullopt, which would stand for a failure.
    if (!size)
        return Buffer{};  // nothing would show
    showing_ = *size;
    // Without server scaling the frame is drawn at the size showing and the image's own size goes
    // unused; with it, the frame is drawn at the image's size and scaled in show().
    if (!scale_) {
        drawable_ = window_;
        return frame_.acquire(size->width, size->height);
    }
    drawable_ = scale_->pixmapFor(imageWidth, imageHeight);
    image_ = {0, 0, imageWidth, imageHeight};
    return frame_.acquire(imageWidth, imageHeight);
}

bool X11ImageBackend::show(std::span<const Rect> damage, std::uint64_t frame, std::string&)
{
    // A fresh pixmap holds nothing of earlier frames, so the whole image is sent in place of the
    // damage.
    present::planRequests(scale_ && scale_->fresh() ? std::span<const Rect>(&image_, 1) : damage,
                          frame_.pixels(), cost_, fillCost_, plan_);
    std::size_t bytes = fill();
    for (const Rect& rect : plan_.images)
        bytes += put(rect);
    if (scale_ && makeRoom(ServerScale::largestRequest()))
        bytes += scale_->show(damage, showing_).bytes;
    constexpr std::size_t getInputFocus = 4;
    // A frame that sent nothing gets no marker, and so neither a carried nor an answered signal.
    if (bytes > 0 && makeRoom(getInputFocus)) {
        // Its reply comes once the server has handled every request of the frame.
        awaited_.push_back({frame, xcb_get_input_focus(connection_).sequence});
        if (signals_)
            signals_->carried(frame, bytes);
    }
    xcb_flush(connection_);
    batchRoom_ = 0;  // the next frame waits for room before its first request
    if (xcb_connection_has_error(connection_))
        leaveForLostDisplay("the X display");
    return true;  // a refusal comes back later, and ends the process where it is read
}

std::size_t X11ImageBackend::put(const Rect& rect)
{
    const int stride = imageStride(rect.width, bitsPerPixel_, scanlinePad_);
    const std::size_t largest = std::min(largestImage_, x11_->roomPromised() - putImageHeader);
    // At a stride of 400 bytes and 262116 to spend, a band has 655 rows, so 1000 rows go as 655
    // and 345. At least one row is taken, since a band of none would never end the loop.
    const int bandRows = std::max(1, static_cast<int>(largest / stride));
    std::size_t bytes = 0;
    for (Rect band = rect; band.y < rect.y + rect.height; band.y += band.height) {
        band.height = std::min(bandRows, rect.y + rect.height - band.y);
        band_.resize(static_cast<std::size_t>(stride) * band.height);
        frame_.encodeAlone(band, band_.data(), stride);
        if (!makeRoom(putImageHeader + band_.size()))
            break;
        // xcb has copied or written the pixels when this returns, so band_ can serve the next
        // band.
        sent_.sent(xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable_, context_,
                                 static_cast<std::uint16_t>(band.width),
                                 static_cast<std::uint16_t>(band.height),
                                 static_cast<std::int16_t>(band.x),
                                 static_cast<std::int16_t>(band.y), 0, depth_,
                                 static_cast<std::uint32_t>(band_.size()),
                                 reinterpret_cast<const std::uint8_t*>(band_.data()))
                       .sequence);
        bytes += putImageHeader + band_.size();
    }
    return bytes;
}

std::size_t X11ImageBackend::fill()
{
    const std::size_t room = std::min(largestImage_ + putImageHeader, x11_->roomPromised());
    // With 262140 bytes of room, (262140 - 28) / 8 gives 32764 rectangles a request; the floor of
    // 1 keeps the loop moving.
    const std::size_t most =
        std::max<std::size_t>(1, (room - changeForeground - fillHeader) / filledRectangle);
    const std::span<const present::Fill> fills = plan_.fills;
    std::size_t bytes = 0;
    for (std::size_t first = 0; first < fills.size();) {
        const std::uint32_t colour = fills[first].colour;
        filled_.clear();
        // Only neighbours of one colour share a request: colours A, A, B, A take three. A run cut
        // short by `most` goes on in the next round, as `first` isn't reset.
        for (; first < fills.size() && fills[first].colour == colour && filled_.size() < most;
             ++first) {
            const Rect& rect = fills[first].rect;
            filled_.push_back({static_cast<std::int16_t>(rect.x), static_cast<std::int16_t>(rect.y),
                               static_cast<std::uint16_t>(rect.width),
                               static_cast<std::uint16_t>(rect.height)});
        }
        const std::size_t requestBytes =
            changeForeground + fillHeader + filledRectangle * filled_.size();
        if (!makeRoom(requestBytes))
            break;
        const std::uint32_t pixel = frame_.encode(colour);
        // The fill paints with the context's foreground, so the colour must be set first; both
        // requests are counted in requestBytes.
        sent_.sent(xcb_change_gc(connection_, context_, XCB_GC_FOREGROUND, &pixel).sequence);
        sent_.sent(xcb_poly_fill_rectangle(connection_, drawable_, context_,
                                           static_cast<std::uint32_t>(filled_.size()),
                                           filled_.data())
                       .sequence);
        bytes += requestBytes;
    }
    return bytes;
}

// Takes `bytes` from what is left of the promised room. With 1000 promised, requests of 300 and
// 500 leave 200, and another 300 flushes and waits. On false the caller must not send its request.
bool X11ImageBackend::makeRoom(std::size_t bytes)
{
    if (bytes <= batchRoom_) {
        batchRoom_ -= bytes;
        return true;
    }
    xcb_flush(connection_);  // what the batch holds, within the room waited for before it
    if (!x11_->waitForRoom())
        return false;
    // The min keeps the unsigned subtraction from wrapping when a request is larger than the
    // promise; nothing is then left for the next.
    batchRoom_ = x11_->roomPromised() - std::min(bytes, x11_->roomPromised());
    return true;
}

// Returns early if answers are already there, and false only when a quit is pending; a deadline
// that passes without answers still gives true.
bool X11ImageBackend::waitForEvents(Clock::time_point deadline)
{
    if (!takeAnswers() && !quitPending()) {
        // What xcb has read already was looked at: only what comes after it wakes the poll.
        pollfd socket{.fd = xcb_get_file_descriptor(connection_), .events = POLLIN, .revents = 0};
        poll(&socket, 1, present::millisecondsUntil(deadline));
        x11_->read();
        takeAnswers();
    }
    return !quitPending();
}

bool X11ImageBackend::takeAnswers()
{
    std::size_t answered = 0;
    for (; answered < awaited_.size(); ++answered) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        // Replies come in the order of the requests, so the first one missing ends the search. An
        // error in place of a reply counts as an answer too, and free takes whichever pointer
        // stayed null.
        if (!xcb_poll_for_reply(connection_, awaited_[answered].request, &reply, &error))
            break;
        std::free(reply);
        std::free(error);
    }
    if (answered == 0)
        return false;
    // Only the newest answered frame is told: with 4, 5 and 6 awaited and two answers in, 5 is
    // reported and 6 stays. Its number must be read before the erase.
    if (signals_)
        signals_->answered(awaited_[answered - 1].frame, Clock::now());
    awaited_.erase(awaited_.begin(), awaited_.begin() + static_cast<std::ptrdiff_t>(answered));
    return true;
}

}  // namespace windowing
