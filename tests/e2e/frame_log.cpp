/*
 * Keeps a temporary file for the viewer's frame log and parses it into frames, one per line: a
 * time, a kind and perhaps a count. The file is read afresh on each call, so a log can be followed
 * while it grows. The free functions then select, count and rate the frames that were read.
 */
#include "frame_log.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

FrameLog::FrameLog()
    : path_((std::filesystem::temp_directory_path() / "coneview-frames-XXXXXX").string())
{
    // mkstemp writes the name it chose over the X's in path_ itself, so option() and path() give
    // the real file.
    const int fd = mkstemp(path_.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a frame log file");
    // Only the name is needed from here on: reading opens the file by path.
    close(fd);
}

FrameLog::~FrameLog()
{
    std::filesystem::remove(path_);
}

std::vector<LoggedFrame> FrameLog::read() const
{
    std::vector<LoggedFrame> shown = readSteps();
    std::erase_if(shown, [](const LoggedFrame& frame) {
        return frame.kind == "began" || frame.kind == "submitted";
    });
    return shown;
}

std::vector<LoggedFrame> FrameLog::readSteps() const
{
    std::ifstream file(path_);
    std::vector<LoggedFrame> frames;
    for (std::string line; std::getline(file, line);) {
        // A line without its newline is one the viewer is still writing: it is read next time.
        if (file.eof())
            break;
        std::istringstream fields(line);
        LoggedFrame frame;
        if (!(fields >> frame.nanoseconds >> frame.kind))
            throw std::runtime_error("a frame log line is malformed: " + line);
        // A line with just a time and a kind leaves msc at 0.
        fields >> frame.msc;
        frames.push_back(frame);
    }
    return frames;
}

std::vector<LoggedFrame> framesBetween(std::span<const LoggedFrame> frames, std::int64_t from,
                                       std::int64_t to)
{
    std::vector<LoggedFrame> between;
    // Both ends are inclusive.
    for (const LoggedFrame& frame : frames)
        if (from <= frame.nanoseconds && frame.nanoseconds <= to)
            between.push_back(frame);
    return between;
}

long countOfKind(std::span<const LoggedFrame> frames, std::string_view kind)
{
    return std::ranges::count(frames, kind, &LoggedFrame::kind);
}

double ratePerSecond(std::span<const std::int64_t> times)
{
    // A rate needs at least one interval.
    if (times.size() < 2)
        return 0;
    // Counts intervals, not times: 61 times spread over one second give 60. The times must be in
    // ascending order.
    return static_cast<double>(times.size() - 1) /
           (static_cast<double>(times.back() - times.front()) / 1e9);
}

double framesPerSecond(std::span<const LoggedFrame> frames)
{
    std::vector<std::int64_t> times;
    std::ranges::transform(frames, std::back_inserter(times), &LoggedFrame::nanoseconds);
    return ratePerSecond(times);
}

}  // namespace e2e
