// Presents on X11 through MIT-SHM on a connection of our own: frames are drawn into shared-memory
// segments that the X server copies to SDL's window, one ShmPutImage per damaged rectangle. The
// server sends a completion event once it has read a segment, and a segment is drawn into again
// only after that, so no frame waits for a reply (SDL's window surface waits for one after every
// update). Our connection asks for no window events: SDL's keeps handling exposure and input.
// X11 gives no sign of the display's refresh, so frames are paced by the clock. Used when the
// server takes memory files (MIT-SHM 1.2). Where the window's visual is not 8-bit XRGB in 32-bit
// pixels, frames are drawn here and encoded into the segment in the visual's format.
#pragma once

#include "encoded_frame.h"
#include "present_backend.h"
#include "shm_buffers.h"
#include "x11_window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace present {

// The X server's side of the frame buffers: a MIT-SHM segment over each.
struct ServerSegments {
    using Handle = std::uint32_t;  // X resource ids are never 0

    Handle attach(int file, int width, int height) const;
    void detach(Handle segment) const;

    xcb_connection_t* connection = nullptr;
};

class X11Backend final : public PresentBackend {
public:
    // The backend for the window, whose server must take memory files (takesMemoryFiles()).
    explicit X11Backend(X11Window target);
    ~X11Backend() override;

    std::optional<Buffer> acquire(SDL_Window* window, std::string& failure) override;
    bool show(SDL_Window* window, std::span<const SDL_Rect> damage, std::string& failure) override;

private:
    using Buffers = ShmBufferPool<ServerSegments>;

    // Handles the events that have arrived, first waiting for one when `wait` says so; false, with
    // the reason in `failure`, when the server refused an earlier frame.
    bool takeEvents(bool wait, std::string& failure);
    // Ends the process, as SDL's connection does, when the server has gone.
    void leaveIfLost() const;

    XcbConnection connection_;  // outlives the segments
    std::uint32_t window_;
    std::uint32_t context_;  // the graphics context the images are put through
    std::uint8_t depth_;
    std::uint8_t completionEvent_;
    ServerSegments server_;
    Buffers buffers_;
    Buffers::Buffer* acquired_ = nullptr;
    std::optional<EncodedFrame> encoded_;  // for a visual of another pixel format
    int bitsPerPixel_ = 32;
    int scanlinePad_ = 32;
};

}  // namespace present
