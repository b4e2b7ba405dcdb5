#include "frame_log.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

FrameLogFile::FrameLogFile()
{
    std::string path = (std::filesystem::temp_directory_path() / "coneview-frames-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("cannot make a frame log file");
    close(fd);
    path_ = path;
}

FrameLogFile::~FrameLogFile()
{
    unlink(path_.c_str());
}

FrameLog FrameLog::read(const FrameLogFile& file)
{
    std::ifstream in(file.path_);
    FrameLog log;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Frame frame{0, false, 0};
        std::string kind;
        fields >> frame.time >> kind >> frame.msc;
        frame.feedback = kind == "feedback";
        log.frames.push_back(frame);
    }
    return log;
}

std::vector<std::int64_t> FrameLog::times() const
{
    std::vector<std::int64_t> times;
    std::ranges::transform(frames, std::back_inserter(times), &Frame::time);
    return times;
}

int FrameLog::feedbackCount() const
{
    return static_cast<int>(std::ranges::count(frames, true, &Frame::feedback));
}

double ratePerSecond(std::span<const std::int64_t> times)
{
    if (times.size() < 2)
        return 0;
    return static_cast<double>(times.size() - 1) /
           (static_cast<double>(times.back() - times.front()) / 1e9);
}

}  // namespace e2e
