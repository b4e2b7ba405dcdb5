// The viewer's frame log (CONEVIEW_FRAME_LOG) read back: a line a frame, "<nanoseconds> <kind>"
// and, for a frame the window system says it showed, the display's frame count.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace e2e {

// A frame log in a temporary file of its own, removed with it.
class FrameLogFile {
public:
    FrameLogFile();
    ~FrameLogFile();
    FrameLogFile(const FrameLogFile&) = delete;
    FrameLogFile& operator=(const FrameLogFile&) = delete;

    // The environment entry that has the viewer write it.
    std::string setting() const { return "CONEVIEW_FRAME_LOG=" + path_; }

private:
    std::string path_;
    friend struct FrameLog;
};

struct FrameLog {
    struct Frame {
        std::int64_t time;  // on CLOCK_MONOTONIC
        bool feedback;      // shown, as the compositor's presentation feedback says
        std::uint64_t msc;  // the compositor's frame count, for feedback
    };
    std::vector<Frame> frames;

    static FrameLog read(const FrameLogFile& file);
    std::vector<std::int64_t> times() const;
    int feedbackCount() const;
};

// Events per second between the first and the last of `times`.
double ratePerSecond(std::span<const std::int64_t> times);

}  // namespace e2e
