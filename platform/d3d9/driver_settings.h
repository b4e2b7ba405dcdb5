// Settings of the stand-in driver, read from the environment once per process, as a graphics
// driver's control panel overrides applications:
//   CONEVIEW_PRESENT_INTERVAL=immediate  presents without waiting for the display refresh
//                                        ("default" keeps the program's interval);
//   CONEVIEW_FRAME_LOG=<file>            appends lines for every presented frame to <file>: the
//                                        CLOCK_MONOTONIC time in nanoseconds when it began, was
//                                        submitted and was shown, and what each time is (see
//                                        logFrame); a frame's lines are written
//                                        together as it is shown, so no way of
//                                        ending loses a frame shown.
// CONEVIEW_DEBUG=1, which reports rejected calls, is read with them (diagnostics.h). A value that
// is set but not understood, or a log that cannot be opened, is reported on stderr and otherwise
// ignored. The program itself knows nothing of these settings.
#pragma once

#include <present.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3d9 {

struct DriverSettings {
    bool forceImmediate = false;
    std::shared_ptr<std::FILE> frameLog;  // null when no log was asked for or it cannot be opened

    // Finds the value of a named setting; null when it is not set.
    using Lookup = std::function<const char*(const char* name)>;

    // Reads the settings through `lookup`; each one that is set but cannot be honoured adds a
    // sentence to `problems`.
    static DriverSettings parse(const Lookup& lookup, std::vector<std::string>& problems);

    // This process's settings, read from the environment on first use; problems go to stderr.
    static const DriverSettings& process();

    // Appends a step of a frame to the frame log, if there is one: "<nanoseconds> began" when the
    // program was let go to draw it, "<nanoseconds> submitted" when it went to the window system,
    // and at its end: "<nanoseconds> sent" where the window system tells nothing more than that
    // it was sent, "<nanoseconds> shown <msc>" for the retrace that showed it as the display
    // reports it, or "<nanoseconds> discarded" when the window system says it never showed it.
    void logFrame(const present::FrameEvent& frame) const;
};

}  // namespace d3d9
