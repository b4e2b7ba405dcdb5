// Settings of the stand-in driver, read from the environment once when a device is created, as a
// graphics driver's control panel would override an application:
//   CONEVIEW_PRESENT_INTERVAL=immediate  presents without waiting for the display refresh;
//   CONEVIEW_FRAME_LOG=<file>            appends the CLOCK_MONOTONIC time in nanoseconds of every
//                                        presented frame to <file>, one per line.
// They exist for measuring the running program; the program itself knows nothing of them.
#pragma once

#include <cstdio>
#include <memory>

namespace d3d9 {

struct DriverSettings {
    bool forceImmediate = false;
    std::shared_ptr<std::FILE> frameLog;  // null when no log was asked for or it cannot be opened

    static DriverSettings fromEnvironment();

    // Appends the current time to the frame log, if there is one.
    void logFrame() const;
};

}  // namespace d3d9
