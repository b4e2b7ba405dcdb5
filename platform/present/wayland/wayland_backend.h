// Presents on Wayland, where SDL 2 has no shared-memory window framebuffer: frames are drawn into
// wl_shm buffers that are attached to the SDL window's own wl_surface (SDL attaches nothing there
// when no renderer is used). Our objects live on a private event queue, so SDL's event handling
// never runs our listeners and ours never runs SDL's. Frames are paced by the surface's frame
// callbacks, and by the clock while the compositor sends none (to hidden surfaces); where it
// offers wp_presentation, it says when each frame was shown, or that it never was. Buffers
// have the window's size at scale 1: on a scaled output the compositor enlarges them, as it does
// the back buffer's own pixels anyway. A lost compositor ends the process wherever it is noticed,
// as a lost X server does. No viewporter, no sub-surfaces.
#pragma once

#include "frame_callback_pacer.h"
#include "present_backend.h"
#include "shm_buffers.h"

#include <window_system.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

struct wl_buffer;
struct wl_callback;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;
struct wp_presentation;
struct wp_presentation_feedback;

namespace present {

// Our side of the connection to the compositor for one SDL window: the private queue, proxy
// wrappers that put new objects on it, and the compositor's shared-memory interface.
class WaylandConnection {
public:
    // Connects to the window's surface; nullptr, with the reason in `failure`, when the
    // compositor offers no way to show pixels.
    static std::unique_ptr<WaylandConnection> open(SDL_Window* window, std::string& failure);

    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_surface* surface() const { return surface_; }
    wl_shm* shm() const { return shm_; }
    // The compositor's presentation feedback interface; null when it offers none.
    wp_presentation* presentation() const { return presentation_; }
    // The clock of the presentation feedback's times.
    clockid_t presentationClock() const { return presentationClock_; }

    // Handles the events already read for the private queue.
    void dispatchPending();
    // Handles events of the private queue until `deadline` or until some have arrived.
    void dispatchUntil(FrameCallbackPacer::Clock::time_point deadline);
    // Sends the requests made so far.
    void flush();
    bool lost() const;

private:
    explicit WaylandConnection(wl_display* display, wl_surface* surface);
    bool bindGlobals();

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                         const char* interface, std::uint32_t version);

    wl_display* display_;
    wl_event_queue* queue_ = nullptr;
    wl_display* displayWrapper_ = nullptr;
    wl_surface* surface_ = nullptr;  // a wrapper of SDL's surface
    wl_registry* registry_ = nullptr;
    wl_shm* shm_ = nullptr;
    wp_presentation* presentation_ = nullptr;
    clockid_t presentationClock_ = CLOCK_MONOTONIC;
};

// The compositor's side of the frame buffers: a wl_buffer over each, whose release event reaches
// `pool`.
struct CompositorBuffers {
    using Handle = wl_buffer*;

    Handle attach(int file, int width, int height) const;
    void detach(Handle buffer) const;

    wl_shm* shm = nullptr;
    ShmBufferPool<CompositorBuffers>* pool = nullptr;
};

// Tells whether SDL's connection to the compositor behind the window has failed.
bool waylandConnectionLost(SDL_Window* window);

class WaylandBackend final : public PresentBackend {
public:
    explicit WaylandBackend(SDL_Window* window);
    ~WaylandBackend() override;

    std::optional<Buffer> acquire(SDL_Window* window, std::string& failure) override;
    bool show(SDL_Window* window, std::span<const Rect> damage, std::string& failure) override;
    bool reportShownFrames(const FrameShownListener& onShown) override;
    bool waitForFrame() override;

private:
    using Buffers = ShmBufferPool<CompositorBuffers>;

    // A released buffer of this size, waiting a little for one if the compositor holds them all.
    Buffers::Buffer* releasedBuffer(int width, int height);
    // Asks for a frame callback for the next commit, unless one is still awaited.
    void askForFrameCallback();
    // Ends the process, as for a lost X server, when the compositor has gone.
    void leaveIfLost() const;

    // A frame whose presentation feedback is awaited.
    struct PendingFeedback {
        WaylandBackend* backend = nullptr;
        wp_presentation_feedback* feedback = nullptr;  // null while the slot is free
        std::int64_t sentAt = 0;                       // on CLOCK_MONOTONIC
    };
    // Asks the compositor when the frame about to be committed is shown, when a listener wants to
    // know; with every slot taken, the frame is told at once as sent.
    void askForFeedback();
    // Tells the listener of the frame and frees its slot.
    void reportShown(PendingFeedback& pending, const FrameShown& shown);

    static void onFrameDone(void* data, wl_callback* callback, std::uint32_t time);

    VideoLease video_;               // keeps SDL's connection open while our objects live on it
    std::string connectionFailure_;  // why there is no connection
    std::unique_ptr<WaylandConnection> connection_;
    CompositorBuffers compositor_;
    std::unique_ptr<Buffers> buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    wl_callback* frameCallback_ = nullptr;
    FrameShownListener onShown_;
    // Frames in flight are few: each commit waits for the last one's callback, and a compositor
    // discards a frame's feedback when a newer one replaces it unshown.
    std::array<PendingFeedback, 4> feedback_;
    FrameCallbackPacer::Clock::duration bufferWait_;  // for a buffer the compositor holds
    FrameCallbackPacer pacer_;
};

}  // namespace present
