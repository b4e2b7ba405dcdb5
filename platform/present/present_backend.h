// The seam between the portable presenter and a window system's way of showing one window's
// pixels: a backend hands out a buffer that becomes the window's client area, and shows it with
// the rectangles that changed, then paces. The presenter decides what to draw from the buffer's
// age, so a backend keeps no image state of its own.
#pragma once

#include "stretch.h"

#include <present.h>

#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace present {

// A buffer to draw one frame into, covering the whole client area.
struct Buffer {
    PixelTarget pixels{};  // no pixels when the window shows nothing now (hidden, minimised, empty)
    int age =
        0;  // 1: holds the last frame shown through this backend; 2: the one before; 0: unknown
};

class PresentBackend {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~PresentBackend() = default;

    // The buffer for the next frame of an image of this size: as large as the client area, or as
    // the image where the window system scales it itself. Nothing, with the reason in `failure`,
    // when the window cannot show pixels.
    virtual std::optional<Buffer> acquire(int imageWidth, int imageHeight,
                                          std::string& failure) = 0;

    // Shows the acquired buffer; `damage` lists the rectangles, in buffer pixels, that differ from
    // the frame shown before. False, with the reason in `failure`, when it reached no screen.
    virtual bool show(std::span<const Rect> damage, std::string& failure) = 0;

    // Has the backend tell `onShown` of each frame when the window system says it reached the
    // screen; false when it never learns that, so that the presenter reports when frames were
    // sent.
    virtual bool reportShownFrames(const FrameListener& /*onShown*/) { return false; }

    // Waits until the window system is ready for the next frame, when it says so; false when it
    // gives no such sign now, so that the caller paces the frame by the clock.
    virtual bool waitForFrame() { return false; }

    // The display's refresh period, found once when the backend was made.
    virtual Clock::duration refreshPeriod() const = 0;
};

}  // namespace present
