// Presents on X11 through MIT-SHM on the driver's connection: frames are drawn into shared-memory
// segments, and a segment is drawn into again only once the server says it is done with it, so no
// frame waits for a reply. The backend claims its own events on that connection (Present's
// completions and idle pixmaps, ShmCompletions, and the errors of the requests it sent, known by
// their sequence numbers); the driver handles exposure and input. A refused frame ends the
// process with one line that names the request and the error.
// - Where the server has the Present extension, each frame goes out as a PresentPixmap of a
//   pixmap over its segment, with the damage as the update region, aimed at the next retrace; the
//   server shows it then rather than in the middle of a scan-out, and tells when it was shown (the
//   retrace's count and time), which the backend tells the presenter, who paces by it, and when
//   the pixmap is free again.
// - Without it (an X server built without it), and in the immediate mode, each damaged rectangle
//   goes out at once as a ShmPutImage; frames are then paced by the clock, if at all.
// - Where the server scales (RENDER, x11_server_scale.h), each buffer is of the image's size: its
//   damage goes into the server's image pixmap as ShmPutImage and is composited from there:
//   paced, into a window-sized pixmap presented at the next retrace as above; else straight over
//   the window. Else each buffer is of the client area's size, stretched here.
// Used when the server takes memory files (MIT-SHM 1.2, over a local socket, a probe file
// attached). Where the window's visual is not 8-bit XRGB in 32-bit pixels, frames are drawn here
// and encoded into the segment in the visual's format.
#pragma once

#include "randr_refresh.h"
#include "x11_errors.h"
#include "x11_server_scale.h"
#include "x11_window.h"

#include <present/backend.h>
#include <present/encoded_frame.h>
#include <present/shm_buffers.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace windowing {

// The X server's side of the frame buffers: a MIT-SHM segment over each, and, where frames go out
// through Present, a pixmap over that segment.
struct ServerSegments {
    using Handle = std::uint32_t;  // X resource ids are never 0

    Handle attach(int file, int width, int height);
    void detach(Handle segment);
    // The pixmap over the segment; 0 when there is none.
    std::uint32_t pixmapOf(Handle segment) const;
    // The segment under one of our pixmaps; 0 for any other.
    Handle segmentOf(std::uint32_t pixmap) const;

    xcb_connection_t* connection = nullptr;
    SentRequests* requests = nullptr;  // where the requests that may fail later are recorded
    // The screen's root, whose screen pixmaps are made for: they outlive the window, so a frame
    // for a window destroyed elsewhere is refused for the window, not for its memory.
    std::uint32_t root = 0;
    std::uint8_t depth = 0;
    bool withPixmaps = false;
    std::vector<std::pair<Handle, std::uint32_t>> pixmaps;  // each segment's pixmap
};

// The client size where a frame drawn now would show; nothing for a hidden, minimised or empty
// window. The driver that owns the window knows.
using ShowingSize = std::function<std::optional<present::Size>()>;

// What both X11 backends do first for a frame: handle what has arrived (an error of an earlier
// frame ends the process there), forget the requests the server has handled, and find the client
// size the frame would show at; nothing when none would show.
std::optional<present::Size> beginFrame(X11Connection& connection, SentRequests& sent,
                                        const ShowingSize& showingSize);

// Takes the error if it answers one of the backend's requests (telling whether it does), and
// answers it unless the driver destroyed the window itself: requests that raced that are no fault.
bool claimError(X11Connection& connection, const SentRequests& sent,
                const present::WindowContents& contents, const xcb_generic_error_t& error);

class X11Backend final : public present::PresentBackend {
public:
    // The backend for the window, whose server must take memory files (memorySharingRefusal()).
    static std::unique_ptr<X11Backend> open(X11PresentTarget target,
                                            std::shared_ptr<present::WindowContents> contents,
                                            present::PresentMode mode, ShowingSize showingSize);
    ~X11Backend() override;

    std::string_view windowSystem() const override { return "X11"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::uint64_t frame,
              std::string& failure) override;
    present::FrameSigns signs() const override;
    void listen(present::FrameSignals& signals, bool) override { signals_ = &signals; }
    bool waitForEvents(Clock::time_point deadline) override;
    Clock::duration refreshPeriod() const override { return refresh_.period(); }

private:
    using Buffers = present::ShmBufferPool<ServerSegments>;

    // What the connection offers beyond MIT-SHM: the extensions' codes, 0 where absent.
    struct Extensions {
        std::uint8_t shmCompletion = 0;  // the event that reports a ShmPutImage read
        std::uint8_t present = 0;        // Present's major opcode, which its events carry
    };

    X11Backend(std::shared_ptr<X11Connection> connection, std::uint32_t window, std::uint8_t depth,
               std::shared_ptr<present::WindowContents> contents, Extensions extensions, bool paced,
               ShowingSize showingSize);

    // Sends the damaged rectangles of the acquired buffer to the drawable (the window, or the
    // server's image) at once.
    void putImage(std::span<const present::Rect> damage, std::uint32_t drawable);
    // Puts the acquired buffer's damage into the server's image and has the server scale it.
    void showScaled(std::span<const present::Rect> damage);
    // Has the server show the pixmap's damaged rectangles at the next retrace, or only tell of
    // that retrace when there is no pixmap or nothing changed.
    void presentAtNextRetrace(std::uint32_t pixmap, std::span<const present::Rect> damage);
    // Handles the event if it is this backend's, telling whether it was.
    bool claim(const xcb_generic_event_t& event);
    void handlePresentEvent(const xcb_generic_event_t& event);

    std::shared_ptr<X11Connection> x11_;  // outlives the buffers
    xcb_connection_t* connection_;
    ShowingSize showingSize_;
    std::uint32_t window_;
    std::uint32_t context_;        // the graphics context images are put through
    std::uint32_t update_;         // the region a Present request updates, set for each frame
    std::uint32_t presentEvents_;  // the selection of Present's events for the window
    Extensions extensions_;
    SentRequests sent_;                   // this backend's requests whose errors may still come
    std::unique_ptr<ServerScale> scale_;  // where the server scales frames to the window
    present::Size showing_;               // the client area the acquired buffer shows in
    ServerSegments server_;
    Buffers buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    present::Size acquiredSize_;  // the acquired buffer's, read once as it is acquired
    std::uint64_t frame_ = 0;     // the last frame shown, whose number its Present request carries
    RefreshWatch refresh_;
    bool paced_;  // frames go out through Present at the next retrace, not at once
    present::FrameSignals* signals_ = nullptr;
    std::optional<present::EncodedFrame> encoded_;  // for a visual of another pixel format
    int bitsPerPixel_ = 32;
    int scanlinePad_ = 32;
};

}  // namespace windowing
