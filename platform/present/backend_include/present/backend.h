// The seam between the portable presenter and a window system's way of showing one window's
// pixels: a backend hands out a buffer that becomes the window's client area, and shows it with
// the rectangles that changed, then paces. The presenter decides what to draw from the buffer's
// age, so a backend keeps no image state of its own.
#pragma once

#include <present/geometry.h>

#include <present.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace present {

// What the window system and every backend of one window share: whether the window still lives,
// and a count of what changed its pixels. Each frame shown counts, and so does
// each time the window system may have lost them (an exposure, a resize, a restore). A presenter
// compares the count with its own to know whether the window still shows its last frame.
class WindowContents {
public:
    // The window system may have lost what the window shows.
    void lost() { ++serial_; }
    // A frame was shown; returns the new count.
    std::uint64_t shown() { return ++serial_; }
    std::uint64_t serial() const { return serial_; }

    // The window is destroyed: nothing can be shown in it any more.
    void close() { open_ = false; }
    bool open() const { return open_; }

private:
    std::uint64_t serial_ = 0;
    bool open_ = true;
};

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
    PresentBackend(const PresentBackend&) = delete;
    PresentBackend& operator=(const PresentBackend&) = delete;

    // The window system's name as people know it ("X11", "Wayland"), for the line that ends the
    // process when the window cannot show pixels.
    virtual std::string_view windowSystem() const = 0;

    // The buffer for the next frame of an image of this size: as large as the client area, or as
    // the image where the window system scales it itself. Nothing, with the reason in `failure`,
    // when the window cannot show pixels.
    virtual std::optional<Buffer> acquire(int imageWidth, int imageHeight,
                                          std::string& failure) = 0;

    // Shows the acquired buffer; `damage` lists the rectangles, in buffer pixels, that differ from
    // the frame shown before. With no damage the frame is the last one again: the backend may send
    // no buffer for it, and then ages no buffer. False, with the reason in `failure`, when it
    // reached no screen.
    virtual bool show(std::span<const Rect> damage, std::string& failure) = 0;

    // Whether the backend sends the changed pixels themselves to the window system, as requests
    // on its connection (PutImage), where each pixel sent costs: the damage is then found pixel
    // by pixel. Else the window system takes them from shared memory, and the rows' bands serve.
    virtual bool sendsPixels() const { return false; }

    // Has the backend tell `onShown` of each frame when the window system says it reached the
    // screen; false when it never learns that, so that the presenter reports when frames were
    // sent.
    virtual bool reportShownFrames(const FrameListener& /*onShown*/) { return false; }

    // Waits until the window system is ready for the next frame, when it says so; false when it
    // gives no such sign now, so that the caller paces the frame by the clock.
    virtual bool waitForFrame() { return false; }

    // The display's refresh period now: it changes with the display's mode, and with the monitor
    // the window is on.
    virtual Clock::duration refreshPeriod() const = 0;

    WindowContents& contents() { return *contents_; }

protected:
    explicit PresentBackend(std::shared_ptr<WindowContents> contents)
        : contents_(std::move(contents))
    {
    }

private:
    std::shared_ptr<WindowContents> contents_;
};

// Hands a backend over to a presenter.
inline OwnedBackend own(std::unique_ptr<PresentBackend> backend)
{
    return OwnedBackend(backend.release());
}

// The time now on CLOCK_MONOTONIC, the clock of the frame log, in nanoseconds.
std::int64_t monotonicNanoseconds();

// Ends the process at once with one line on stderr that names the window system and the reason
// (`why`) it cannot show a window's pixels: the program never examines what Present returns, so a
// window that shows nothing must not run on.
[[noreturn]] void leaveForUnshowableWindow(std::string_view windowSystem, std::string_view why);

}  // namespace present
