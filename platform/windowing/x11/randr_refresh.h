// The exact refresh rate of the monitor an X11 window is on, from RandR: the current mode's dot
// clock ÷ (htotal × vtotal), e.g. 59.94 Hz, where a whole number of hertz would drift. A few
// round trips each time it is read, which is once and again after RandR reports that the screen
// changed or a window moved (the driver hears of both), so that a new mode or another monitor is
// followed.
#pragma once

#include <present/backend.h>

#include <cstdint>
#include <optional>

struct xcb_connection_t;
struct xcb_get_geometry_reply_t;
struct xcb_translate_coordinates_reply_t;

namespace windowing {

class X11Connection;

// The refresh rate in Hz of the CRTC under the window's centre, else of the first CRTC that shows
// a mode; nothing when the server has no RandR 1.3, or the mode gives no timings (as Xvfb's modes
// do not).
std::optional<double> randrRefreshRate(xcb_connection_t* connection, std::uint32_t window);

// The refresh period of the monitor under a window (60 Hz's where RandR gives none), read again
// when it is asked after the screen changed or a window moved.
class RefreshWatch {
public:
    RefreshWatch(const X11Connection& connection, std::uint32_t window);
    present::PresentBackend::Clock::duration period() const;

private:
    const X11Connection& connection_;
    std::uint32_t window_;
    mutable std::uint64_t readAt_;  // the connection's count of screen changes when last read
    mutable present::PresentBackend::Clock::duration period_;
};

// A rectangle on the root window.
struct RootArea {
    int x;
    int y;
    int width;
    int height;
};

// Where a window lies on the root window: its size from GetGeometry, its origin from
// TranslateCoordinates to the root. GetGeometry's own position is relative to the window's parent,
// which a window manager's frame makes a few pixels whatever monitor the frame is on.
RootArea windowOnRoot(const xcb_get_geometry_reply_t& geometry,
                      const xcb_translate_coordinates_reply_t& origin);

// A CRTC that shows a mode: where it lies on the root window and its mode's rate, if known.
struct CrtcShown {
    RootArea area;
    std::optional<double> rate;
};

// Chooses the rate a window follows from the CRTCs offered one by one, keeping none of them: that
// of the CRTC under the window's centre, else the first one known; nothing when no CRTC gives one.
class RateUnderWindow {
public:
    explicit RateUnderWindow(const RootArea& window);
    void offer(const CrtcShown& crtc);
    std::optional<double> rate() const { return under_ ? under_ : first_; }

private:
    int centreX_;
    int centreY_;
    std::optional<double> under_;
    std::optional<double> first_;
};

// A RandR mode's timings, as far as its rate goes.
struct ModeTimings {
    std::uint32_t dotClock;  // pixels a second
    std::uint16_t htotal;    // pixels a line, blanking included
    std::uint16_t vtotal;    // lines a frame, blanking included
    bool interlaced;
    bool doubleScanned;
};

// A mode's rate in Hz: its dot clock over the pixels of a whole frame, twice that interlaced (a
// field has half the lines) and half double-scanned (each line twice); nothing when a timing is 0.
std::optional<double> modeRefreshRate(const ModeTimings& mode);

}  // namespace windowing
