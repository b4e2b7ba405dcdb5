// Shows a window's frames on Wayland: each frame is drawn into a wl_shm buffer that is attached to
// the window's surface with the rectangles that changed. Where the compositor has a viewporter,
// buffers have the image's size and the compositor scales them to the window (so on a scaled
// output the image is scaled once, from its own pixels to the device's); elsewhere they have the
// window's size at scale 1 and the presenter stretches the image into them. Every retrace: frames
// are paced by the surface's frame callbacks, and by the clock while the compositor sends none (to
// hidden surfaces); after a callback the program is held until shortly before the compositor's
// next repaint, predicted from the callbacks' times, so that it commits as late as still makes
// that repaint (late_start.h); immediate: each frame is committed at once. Where the compositor
// offers wp_presentation, it says when each frame was shown, or that it never was. No sub-surfaces.
#pragma once

#include "presentation_parts.h"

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
class WaylandDriver;
class WaylandWindow;

// The compositor's side of the frame buffers: a wl_buffer over each, whose release event reaches
// `pool`; XRGB pixels, or premultiplied ARGB with `alpha` (our title bar's).
struct CompositorBuffers {
    using Handle = wl_buffer*;

    Handle attach(int file, int width, int height) const;
    void detach(Handle buffer) const;

    wl_shm* shm = nullptr;
    ShmBufferPool<CompositorBuffers>* pool = nullptr;
    bool alpha = false;
};

class WaylandBackend final : public PresentBackend {
public:
    WaylandBackend(WaylandDriver& driver, WindowId window, std::shared_ptr<WindowContents> contents,
                   PresentMode mode);
    ~WaylandBackend() override;

    std::string_view windowSystem() const override { return "Wayland"; }

    std::optional<Buffer> acquire(int imageWidth, int imageHeight, std::string& failure) override;
    bool show(std::span<const Rect> damage, std::string& failure) override;
    bool reportShownFrames(const FrameListener& onShown) override;
    bool waitForFrame() override;
    Clock::duration refreshPeriod() const override { return refreshPeriod_; }

private:
    using Buffers = ShmBufferPool<CompositorBuffers>;

    // A released buffer of this size, waiting a little for one if the compositor holds them all.
    Buffers::Buffer* releasedBuffer(int width, int height);
    // Asks for a frame callback for the next commit, unless one is still awaited.
    void askForFrameCallback(WaylandWindow& window);

    // A frame whose presentation feedback is awaited.
    struct PendingFeedback {
        WaylandBackend* backend = nullptr;
        wp_presentation_feedback* feedback = nullptr;  // null while the slot is free
        std::int64_t sentAt = 0;                       // on CLOCK_MONOTONIC
    };
    // Asks the compositor when the frame about to be committed is shown, when a listener wants to
    // know; with every slot taken, the frame is told at once as sent.
    void askForFeedback(WaylandWindow& window);
    // Tells the listener of the frame and frees its slot.
    void reportShown(PendingFeedback& pending, const FrameEvent& shown);

    static void onFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    WaylandDriver& driver_;
    WaylandConnection& connection_;
    WindowId window_;
    PresentMode mode_;
    CompositorBuffers compositor_;
    Buffers buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    FrameListener onShown_;
    // Frames in flight are few: each commit waits for the last one's callback, and a compositor
    // discards a frame's feedback when a newer one replaces it unshown.
    std::array<PendingFeedback, 4> feedback_;
    Clock::duration refreshPeriod_;
    Clock::duration bufferWait_;  // for a buffer the compositor holds
    FrameDonePacer pacer_;
    LateStart lateStart_;  // holds the program until shortly before the next repaint
};

}  // namespace windowing
