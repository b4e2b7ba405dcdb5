// The seam between the portable presenter and a window system's way of showing one window's
// pixels: a backend hands out a buffer that becomes the window's client area, shows it with the
// rectangles that changed, and tells what its window system says of each frame. The presenter
// decides what to draw from the buffer's age, and every wait from what the backend tells, so a
// backend keeps no image state and no pacing of its own.
#pragma once

#include <present/geometry.h>

#include <present.h>

#include <chrono>
#include <cstddef>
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

// What a backend's window system tells of each frame it is given, for the presenter to pace by.
enum class FrameSign {
    none,        // nothing: frames follow the clock, if anything
    completion,  // its completion at the retrace that showed it, with that retrace's time and count
    callback,    // a callback once the compositor took it for a repaint, and where the compositor
                 // gives it, its presentation feedback
    answer,      // an answer once the server has handled it, across what may be a slow link
};

// What a backend's window system tells of the frames it is given.
struct FrameSigns {
    FrameSign sign = FrameSign::none;
    bool shownTimes =
        false;  // it tells when each frame was shown (else it counts as shown when sent)
};

// Hears what the window system says of the frames a backend showed, each named by the number the
// presenter gave it: the presenter decides every wait from it. A backend tells it as it reads
// its connection, in the order it reads.
class FrameSignals {
public:
    using Clock = std::chrono::steady_clock;

    // How a frame ended on the display.
    struct Shown {
        Clock::time_point at;     // the retrace's, or the presentation's, time, on CLOCK_MONOTONIC
        std::uint64_t count = 0;  // the display's retrace count; 0 where it gives none
        bool onScreen = true;     // false where it completed without reaching the screen
    };

    // The compositor took the frame for a repaint and is ready for another (a frame callback).
    virtual void calledBack(std::uint64_t frame, Clock::time_point at) = 0;
    // The frame was shown, or completed unshown at the retrace meant for it.
    virtual void shown(std::uint64_t frame, const Shown& shown) = 0;
    // The frame was never shown: replaced before a repaint, or the window hidden.
    virtual void discarded(std::uint64_t frame) = 0;
    // What became of the frame will not be told.
    virtual void untold(std::uint64_t frame) = 0;
    // The frame went out as this many bytes, followed by a request whose answer will be told.
    virtual void carried(std::uint64_t frame, std::size_t bytes) = 0;
    // The server has handled every request of the frame and of those before it.
    virtual void answered(std::uint64_t frame, Clock::time_point at) = 0;
    // From the next frame on the window system tells these signs (another transport took over).
    virtual void signsChanged(const FrameSigns& signs) = 0;

protected:
    ~FrameSignals() = default;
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

    // Shows the acquired buffer as frame `frame`; `damage` lists the rectangles, in buffer pixels,
    // that differ from the frame shown before. With no damage the frame is the last one again: the
    // backend may send no buffer for it, and then ages no buffer. False, with the reason in
    // `failure`, when it reached no screen.
    virtual bool show(std::span<const Rect> damage, std::uint64_t frame, std::string& failure) = 0;

    // Whether the backend sends the changed pixels themselves to the window system, as requests
    // on its connection (PutImage), where each pixel sent costs: the damage is then found pixel
    // by pixel. Else the window system takes them from shared memory, and the rows' bands serve.
    virtual bool sendsPixels() const { return false; }

    // What the window system tells of the frames shown from now on, once a listener is given:
    // read once then, and told to the listener where it changes.
    virtual FrameSigns signs() const { return {}; }
    // Has the backend tell `signals` what the window system says of each frame from now on; with
    // `eachShown`, when each frame was shown too where the window system tells at a cost that
    // pacing alone would not pay (Wayland's feedback in the immediate mode).
    virtual void listen(FrameSignals& /*signals*/, bool /*eachShown*/) {}
    // Handles the window system's events until the deadline or until some have arrived, telling
    // the listener what they say; false, at once, when the process is asked to quit. A backend
    // whose window system tells nothing only sleeps.
    virtual bool waitForEvents(Clock::time_point deadline);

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

// The period of a display refreshing `hertz` times a second; 60 Hz where the rate is unknown.
PresentBackend::Clock::duration refreshPeriodAt(std::optional<double> hertz);

// The milliseconds from now to `deadline` for poll(), rounded up so that a wait never ends early.
int millisecondsUntil(PresentBackend::Clock::time_point deadline);

// The time now on CLOCK_MONOTONIC, the clock of the frame log, in nanoseconds.
std::int64_t monotonicNanoseconds();

// Ends the process at once with one line on stderr that names the window system and the reason
// (`why`) it cannot show a window's pixels: the program never examines what Present returns, so a
// window that shows nothing must not run on.
[[noreturn]] void leaveForUnshowableWindow(std::string_view windowSystem, std::string_view why);

}  // namespace present
