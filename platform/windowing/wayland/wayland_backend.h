// Shows a window's frames on Wayland: each frame is drawn into a wl_shm buffer that is attached to
// the window's surface with the rectangles that changed. Where the compositor has a viewporter,
// buffers have the image's size and the compositor scales them to the window (so on a scaled
// output the image is scaled once, from its own pixels to the device's); elsewhere they have the
// window's size at scale 1 and the presenter stretches the image into them. Every retrace, each
// commit asks for a frame callback, and where the compositor offers wp_presentation, for its
// feedback: the backend tells the presenter when each came and what it said (the presentation's
// time and count), and the presenter paces by it. A commit made while many callbacks are awaited
// asks for none: the newest one awaited stands for it too, so that a hidden surface holds few.
// The refresh period follows the output the surface entered and the feedback's. Immediate: each
// frame is committed at once, with feedback only for the frame log. No sub-surfaces.
#pragma once

#include <present/backend.h>
#include <present/shm_buffers.h>

#include <window_system.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

struct wl_buffer;
struct wl_callback;
struct wl_shm;
struct wp_presentation_feedback;

namespace windowing {

class WaylandConnection;
class WaylandPicture;

// The compositor's side of the frame buffers: a wl_buffer over each, whose release event reaches
// `pool` (where there is one: a cursor's buffer is never drawn again); XRGB pixels, or
// premultiplied ARGB with `alpha` (our title bar's and the cursors').
struct CompositorBuffers {
    using Handle = wl_buffer*;

    Handle attach(int file, int width, int height) const;
    void detach(Handle buffer) const;

    wl_shm* shm = nullptr;
    present::ShmBufferPool<CompositorBuffers>* pool = nullptr;
    bool alpha = false;
};

class WaylandBackend final : public present::PresentBackend {
public:
    // Shows frames in the window whose picture this is.
    WaylandBackend(std::shared_ptr<WaylandPicture> picture,
                   std::shared_ptr<present::WindowContents> contents, present::PresentMode mode);
    ~WaylandBackend() override;

    std::string_view windowSystem() const override { return "Wayland"; }

    std::optional<present::Buffer> acquire(int imageWidth, int imageHeight,
                                           std::string& failure) override;
    bool show(std::span<const present::Rect> damage, std::uint64_t frame,
              std::string& failure) override;
    present::FrameSigns signs() const override;
    void listen(present::FrameSignals& signals, bool eachShown) override;
    bool waitForEvents(Clock::time_point deadline) override;
    Clock::duration refreshPeriod() const override;

private:
    using Buffers = present::ShmBufferPool<CompositorBuffers>;

    // A released buffer of this size, waiting a little for one if the compositor holds them all.
    Buffers::Buffer* releasedBuffer(int width, int height);
    // Frames in flight are few: the presenter keeps about as many as a callback's trip takes
    // repaints, and a compositor discards a frame's feedback when a newer one replaces it unshown.
    static constexpr std::size_t mostAwaited = 16;

    // A frame whose callback is awaited.
    struct PendingCallback {
        WaylandBackend* backend = nullptr;
        wl_callback* callback = nullptr;  // null while the slot is free
        std::uint64_t frame = 0;          // the latest frame it stands for
    };
    // Asks for a frame callback for the frame about to be committed.
    void askForFrameCallback(std::uint64_t frame);

    // A frame whose presentation feedback is awaited.
    struct PendingFeedback {
        WaylandBackend* backend = nullptr;
        wp_presentation_feedback* feedback = nullptr;  // null while the slot is free
        std::uint64_t frame = 0;
    };
    // Asks the compositor when the frame about to be committed is shown, where it tells and the
    // presenter wants to know; with every slot taken, the frame's fate is told untold at once.
    void askForFeedback(std::uint64_t frame);
    // Frees the feedback's slot.
    static void release(PendingFeedback& pending);

    std::shared_ptr<WaylandPicture> picture_;
    WaylandConnection& connection_;
    present::PresentMode mode_;
    CompositorBuffers compositor_;
    Buffers buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    std::array<PendingCallback, mostAwaited> callbacks_;
    std::array<PendingFeedback, mostAwaited> feedback_;
    present::FrameSignals* signals_ = nullptr;
    bool feedbackReadable_;   // the compositor gives feedback on a clock that can be read here
    bool eachShown_ = false;  // the listener wants each frame's feedback, paced or not
    // The output's period when last read, and the refresh period as the compositor last gave it:
    // they change as the window moves and as the feedback tells.
    mutable Clock::duration outputPeriod_;
    mutable Clock::duration refreshPeriod_;
};

}  // namespace windowing
