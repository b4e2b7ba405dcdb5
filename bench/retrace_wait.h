// What the two clients measured beside the viewer share: a wait for the next retrace through the
// Present extension, and the frame log line they write for each frame, in the viewer's format.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>

namespace bench {

// Waits for retraces of a window's screen with PresentNotifyMSC, its completions read from a
// queue of their own, so that they mix with no other reader's events (Xlib's among them).
class RetraceWait {
public:
    // Ends the program with a line on stderr where the server has no Present.
    RetraceWait(xcb_connection_t* connection, xcb_window_t window);
    ~RetraceWait();
    RetraceWait(const RetraceWait&) = delete;
    RetraceWait& operator=(const RetraceWait&) = delete;

    // Asks for the next retrace and waits until it has come; returns its count (MSC).
    std::uint64_t next();

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_special_event_t* completions_;
    std::uint32_t serial_ = 0;
};

// Appends "<CLOCK_MONOTONIC nanoseconds> shown [<msc>]" to the log and writes it out at once,
// as the viewer's frame log does for each frame shown; nothing without a log.
void logShown(std::FILE* log, std::uint64_t msc = 0);

// Says what went wrong on stderr, after the program's name, and ends the program with status 1.
[[noreturn]] void fail(const char* program, const char* what);

}  // namespace bench
