// Shows a window's frames on Wayland: each frame is drawn into a wl_shm buffer that is attached to
// the window's surface with the rectangles that changed. Where the compositor has a viewporter,
// buffers have the image's size and the compositor scales them to the window (so on a scaled
// output the image is scaled once, from its own pixels to the device's); elsewhere they have the
// window's size at scale 1 and the presenter stretches the image into them. Every retrace: each
// commit waits for the last one's frame callback, and frames follow the clock while the compositor
// sends none (to hidden surfaces); the program is held until shortly before the compositor's next
// repaint, predicted from when it showed the last frame, so that it commits as late as still makes
// that repaint (late_start.h). Where the compositor offers wp_presentation, its feedback tells when
// each frame was shown and the output's refresh, and the wait for the callback also waits for the
// last frame's feedback; the program stays awake for the callback, whose arrival against the
// presentation reported tells how long before it the compositor repaints. Elsewhere a callback's
// arrival stands for the repaint. The refresh period follows the output the surface entered and
// the feedback's. Immediate: each frame is committed at once. The frame log hears of each frame
// shown or discarded. No sub-surfaces.
#pragma once

#include "frame_done_pacer.h"
#include "late_start.h"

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
    bool show(std::span<const present::Rect> damage, std::string& failure) override;
    bool reportShownFrames(const present::FrameListener& onShown) override;
    bool waitForFrame() override;
    Clock::duration refreshPeriod() const override { return refreshPeriod_; }

private:
    using Buffers = present::ShmBufferPool<CompositorBuffers>;

    // A released buffer of this size, waiting a little for one if the compositor holds them all.
    Buffers::Buffer* releasedBuffer(int width, int height);
    // Asks for a frame callback for the next commit, unless one is still awaited.
    void askForFrameCallback();
    // Tells the pacer the last frame is done once its callback has come and, where feedback times
    // the repaints, its feedback too.
    void frameDoneIfAnswered();
    // Plans for the period of the output the window is on, when that changed.
    void followOutput();
    // Stays awake for the last commit's frame callback while the program would rest anyway.
    void awaitFrameCallback();
    // Plans for a refresh period the compositor gives.
    void adoptPeriod(Clock::duration period);

    // A frame whose presentation feedback is awaited.
    struct PendingFeedback {
        WaylandBackend* backend = nullptr;
        wp_presentation_feedback* feedback = nullptr;  // null while the slot is free
        std::uint64_t commit = 0;                      // which of the backend's commits
    };
    // Asks the compositor when the frame about to be committed is shown, when a listener wants to
    // know or the repaints are timed by it; with every slot taken, the frame is told at once as
    // sent, and times nothing.
    void askForFeedback();
    // Notes when the last frame was shown (on CLOCK_MONOTONIC) and the refresh then (0 where
    // unknown).
    void onPresented(std::int64_t shownAt, std::uint32_t refresh);
    // Notes that the compositor said what became of the last frame.
    void onLastFrameAnswered();
    // Tells the listener of the frame and frees its slot.
    void reportShown(PendingFeedback& pending, const present::FrameEvent& shown);

    static void onFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    std::shared_ptr<WaylandPicture> picture_;
    WaylandConnection& connection_;
    present::PresentMode mode_;
    CompositorBuffers compositor_;
    Buffers buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    std::uint64_t callbackCommit_ = 0;  // the commit the callback awaited was asked with
    // When the last callback came, for which commit: against the presentation that commit's
    // feedback reports, how long before it the compositor took the frame.
    struct CalledBack {
        std::uint64_t commit = 0;
        Clock::time_point at{};
    } calledBack_;
    present::FrameListener onShown_;
    // Frames in flight are few: each commit waits for the last one's callback, and a compositor
    // discards a frame's feedback when a newer one replaces it unshown.
    std::array<PendingFeedback, 4> feedback_;
    bool timedByFeedback_;          // the repaints are timed by presentation feedback
    std::uint64_t commits_ = 0;     // counts the commits, so that feedback is matched to the last
    bool feedbackAwaited_ = false;  // for the last commit, where it times the repaints
    Clock::duration outputPeriod_;  // of the output the window is on, when last read
    Clock::duration refreshPeriod_;
    Clock::duration bufferWait_;  // for a buffer the compositor holds
    present::FrameDonePacer pacer_;
    present::LateStart lateStart_;  // holds the program until shortly before the next repaint
};

}  // namespace windowing
