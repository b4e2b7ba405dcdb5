// The seam between the portable presenter and a window system: a backend hands out a buffer that
// becomes the window's client area, and shows it with the rectangles that changed. The presenter
// decides what to draw from the buffer's age, so a backend keeps no image state of its own.
#pragma once

#include "stretch.h"

#include <present.h>

#include <SDL.h>

#include <memory>
#include <optional>
#include <span>
#include <string>

namespace present {

// A buffer to draw one frame into, covering the whole client area.
struct Buffer {
    PixelTarget pixels{};  // no pixels when the window shows nothing now (an empty client area)
    int age =
        0;  // 1: holds the last frame shown through this backend; 2: the one before; 0: unknown
};

class PresentBackend {
public:
    virtual ~PresentBackend() = default;

    // The buffer for the next frame of the window; nothing, with the reason in `failure`, when the
    // window cannot show pixels.
    virtual std::optional<Buffer> acquire(SDL_Window* window, std::string& failure) = 0;

    // Shows the acquired buffer; `damage` lists the rectangles, in window pixels, that differ from
    // the frame shown before. False, with the reason in `failure`, when it reached no screen.
    virtual bool show(SDL_Window* window, std::span<const SDL_Rect> damage,
                      std::string& failure) = 0;

    // Has the backend tell `onShown` of each frame when the window system says it reached the
    // screen; false when it never learns that, so that the presenter reports when frames were
    // sent.
    virtual bool reportShownFrames(const FrameShownListener& /*onShown*/) { return false; }

    // Waits until the window system is ready for the next frame, when it says so; false when it
    // gives no such sign, so that the caller paces frames by the clock.
    virtual bool waitForFrame() { return false; }
};

// Picks the backend for the window system the window lives on; ends the process, as
// leaveForUnshowableWindow() does, when that window system cannot show the window's pixels.
std::unique_ptr<PresentBackend> makePresentBackend(SDL_Window* window);

// Why the window system cannot show the window's pixels (a compositor without shared memory, an X
// visual without colour channels); empty when it can.
std::string whyCannotShowPixels(SDL_Window* window);

}  // namespace present
