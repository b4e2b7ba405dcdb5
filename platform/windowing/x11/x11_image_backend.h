// Presents on X11 where the server shares no memory with us (across a network, or without
// MIT-SHM): frames are drawn here, encoded in the window's pixel format, and sent in PutImage
// requests: the damage as the requests that cost the fewest bytes (image_requests.h), rectangles
// of few colours filled with each (PolyFillRectangle), the rest as images joined where a request's
// header costs more than the pixels a join adds, each in bands of rows that the socket takes
// without blocking.
// Where the server scales (RENDER, x11_server_scale.h), the frame is of the image's size: its
// damage goes into the server's image pixmap and is composited from there over the window, so
// that only what changed travels, not what a stretch blends around it. Else it is of the client
// area's size, stretched here, and goes straight to the window.
// Each frame is followed by a request with a reply (GetInputFocus), which the backend tells the
// presenter of: it paces frames by the clock and then by the link, so that no queue builds up
// before a slow link. Every wait for the socket ends when the process is asked to quit. The
// backend claims the errors of the requests it sent on the
// driver's connection, known by their sequence numbers: a refused frame ends the process with one
// line that names the request and the error. The driver handles exposure and input.
#pragma once

#include "randr_refresh.h"
#include "x11_backend.h"
#include "x11_server_scale.h"
#include "x11_window.h"

#include <present/backend.h>
#include <present/encoded_frame.h>
#include <present/image_requests.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace windowing {

class X11ImageBackend final : public present::PresentBackend {
public:
    X11ImageBackend(X11PresentTarget target, std::shared_ptr<present::WindowContents> contents,
                    ShowingSize showingSize);
    ~X11ImageBackend() override;

    std::string_view windowSystem() const override { return "X11"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::uint64_t frame,
              std::string& failure) override;
    bool sendsPixels() const override { return true; }
    present::FrameSigns signs() const override { return {.sign = present::FrameSign::answer}; }
    void listen(present::FrameSignals& signals, bool) override { signals_ = &signals; }
    bool waitForEvents(Clock::time_point deadline) override;
    Clock::duration refreshPeriod() const override { return refresh_.period(); }

private:
    // Sends one rectangle of the frame, in bands of rows that each fit a request and the room
    // the socket has, each once it has room; the bytes sent. Stops where the process is asked to
    // quit before there is room.
    std::size_t put(const present::Rect& rect);
    // Sends the plan's fills, a colour at a time, in requests the socket has room for; the bytes
    // sent.
    std::size_t fill();
    // Makes room for a request of `bytes` in the batch of requests written at once: where the
    // batch has too little left, writes it and waits until the socket takes another batch without
    // blocking. False where the process is asked to quit first.
    bool makeRoom(std::size_t bytes);
    // Tells the answers to the frames that have come; whether one had.
    bool takeAnswers();

    std::shared_ptr<X11Connection> x11_;
    xcb_connection_t* connection_;
    ShowingSize showingSize_;
    std::uint32_t window_;
    std::uint32_t context_;       // the graphics context the images are put through
    std::uint32_t drawable_ = 0;  // where they go: the window, or the server's image
    std::uint8_t depth_;
    int bitsPerPixel_;
    int scanlinePad_;
    std::size_t largestImage_;        // the most image bytes one request may carry
    present::ImageRequestCost cost_;  // what a PutImage request of a rectangle costs
    present::FillCost fillCost_;      // what ChangeGC and PolyFillRectangle requests cost
    RefreshWatch refresh_;
    present::FrameSignals* signals_ = nullptr;
    // The frames whose answer is awaited, oldest first, and the requests that ask for it.
    struct Awaited {
        std::uint64_t frame;
        std::uint32_t request;
    };
    std::vector<Awaited> awaited_;
    SentRequests sent_;                   // this backend's requests whose errors may still come
    std::unique_ptr<ServerScale> scale_;  // where the server scales frames to the window
    present::Size showing_;               // the client area the acquired frame shows in
    present::Rect image_;                 // the whole of the image, where the server scales it
    present::EncodedFrame frame_;
    present::RequestPlan plan_;            // the requests a frame's damage is sent in
    std::vector<std::byte> band_;          // the encoded rows of one request
    std::vector<xcb_rectangle_t> filled_;  // the rectangles of one fill request
    std::size_t batchRoom_ = 0;            // the bytes the batch being gathered may still take
};

}  // namespace windowing
