// Shows images in a window and paces frames to its display: the presentation layer's whole
// interface to the Direct3D 9 stand-in. A presenter stretches images over the window through the
// buffers of the backend that the window layer made for it, damage-limited (or lends a buffer of
// the image's size to draw the image straight into), and holds the program until the display may
// show the next frame. It knows no window system, and does not present to
// anything but a whole window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace present {

class PresentBackend;

// Deletes a backend, where its type is known, so that its owners need not know it.
struct BackendDeleter {
    void operator()(PresentBackend* backend) const;
};
// A window's backend, as the window layer hands it over for a presenter to draw through.
using OwnedBackend = std::unique_ptr<PresentBackend, BackendDeleter>;

// How often frames may be shown, fixed when a presenter is made.
enum class PresentMode {
    immediate,     // each frame at once, without waiting for the display
    everyRetrace,  // at most one frame per refresh, in step with the display
};

// What one row of an image shows: its `fill` colour outside the columns [begin, end), and its
// pixels inside them. An empty range means the whole row is `fill`.
struct ImageRow {
    std::uint32_t fill;
    int begin;
    int end;
};

// An X8R8G8B8 image, rows `pitch` pixels apart.
// - Without `rows`, every pixel is read, and every pixel counts as changed at each present.
// - With `rows` (one entry a row), pixels are read only inside each row's range. A presenter also
//   finds what changed by comparing the rows with those of the image it showed last: a row changed
//   where either range covers, or wholly where the fill differs. So a caller's ranges must cover
//   every pixel that it changed since the last present, as well as every pixel unlike the fill.
struct Image {
    std::span<const std::uint32_t> pixels;
    int width;
    int height;
    int pitch;
    std::span<const ImageRow> rows = {};
};

// A window's buffer that the next image is drawn straight into: X8R8G8B8, of the image's size,
// rows packed. Its age is 0 when nothing is known of its pixels (it is new), else they are what
// was last drawn in it.
struct DrawBuffer {
    std::span<std::uint32_t> pixels;
    int age;
};

// A step in a frame's life: when the program was let go to draw it, when it was handed to the
// window system, and when it reached the screen, as exactly as the window system says. The first
// two tell a slow frame from a late wake-up.
struct FrameEvent {
    enum class Kind {
        began,      // the program was let go to draw the frame
        submitted,  // the frame was handed to the window system
        sent,       // shown, as far as the window system tells: when the frame was submitted
        shown,      // shown, as the display reports it: the retrace's time and count
        discarded,  // never shown: the window system replaced it before a retrace, or dropped it
    };
    Kind kind;
    std::int64_t nanoseconds;  // on CLOCK_MONOTONIC
    std::uint64_t msc = 0;     // the display's retrace count; 0 where the kind gives none
};

// Hears of each step of each frame, in the order they happened.
using FrameListener = std::function<void(const FrameEvent&)>;

// Shows images in one window, drawing and sending only what changed since the last image. It
// draws and sends the whole window instead for its first image and whenever the window system may
// have lost what the window showed: a new window surface (even one at the same address and of the
// same size), a resize, an exposure, or another presenter drawing in the window.
class Presenter {
public:
    // Presents through the backend the window layer made for the window, in the given mode;
    // `onFrame`, if given, hears of each frame's steps. Without a backend nothing is shown.
    Presenter(OwnedBackend backend, PresentMode mode, FrameListener onFrame = {});
    ~Presenter();
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Takes the window's buffer for the next image, of this size, and lends it where the image
    // can be drawn straight into it and presented from there (the window system scales it, or the
    // window is the image's size); else nothing, and present() draws the image into the buffer
    // taken. A buffer lent stays valid until the next call: an image drawn into it must be
    // presented before then. present() shows the next image through the buffer taken, and takes
    // one itself where this was not called since the last present().
    std::optional<DrawBuffer> takeBuffer(int width, int height);

    // Shows the image stretched over the whole window. Returns false when the window is gone or
    // the image is malformed. When the window cannot show pixels, the process ends with status 1
    // and one line on stderr that names the window system and the reason: the program would not
    // see the failure. A minimised or empty window shows nothing and costs nothing.
    bool present(const Image& image);

    // Holds the program, in the every-retrace mode, until the next frame may be shown: until the
    // window system says so where it does (X Present's completion, Wayland's frame callback), else
    // until the next slot of a clock at the display's refresh rate.
    void waitForNextFrame();

private:
    struct State;

    std::unique_ptr<State> state_;
};

}  // namespace present
