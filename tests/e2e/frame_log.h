// The frame log the viewer writes when CONEVIEW_FRAME_LOG names a file: a temporary file for one
// run, read back as the frames shown, each with the kind of time its line gives and, for a
// display's retrace, the retrace count (MSC); or as every line, with the times each frame began
// to be drawn and was submitted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// CLOCK_MONOTONIC now, in nanoseconds, the clock of the frame log.
std::int64_t monotonicNs();

struct LoggedFrame {
    std::int64_t nanoseconds = 0;  // on CLOCK_MONOTONIC
    std::string kind;              // "sent", "shown" or "discarded"; "began" or "submitted"
    std::uint64_t msc = 0;         // 0 where the kind gives none
};

class FrameLog {
public:
    // Makes the empty file; throws std::runtime_error when it cannot.
    FrameLog();
    ~FrameLog();
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;

    // The environment entry that has the viewer write this log.
    std::string option() const { return "CONEVIEW_FRAME_LOG=" + path_; }
    // The file, for a program that takes the log's name as an argument.
    const std::string& path() const { return path_; }
    // The frames shown so far, in order.
    std::vector<LoggedFrame> read() const;
    // Every line so far, in order: the frames' steps as well as when they were shown.
    std::vector<LoggedFrame> readSteps() const;

private:
    std::string path_;
};

// The frames logged from `from` to `to` (nanoseconds on CLOCK_MONOTONIC).
std::vector<LoggedFrame> framesBetween(std::span<const LoggedFrame> frames, std::int64_t from,
                                       std::int64_t to);

// How many of the frames were logged with this kind of time.
long countOfKind(std::span<const LoggedFrame> frames, std::string_view kind);

// Events per second from the first of the times to the last.
double ratePerSecond(std::span<const std::int64_t> times);

// Frames per second from the first of the frames to the last, by their logged times.
double framesPerSecond(std::span<const LoggedFrame> frames);

}  // namespace e2e
