#include "driver_settings.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace d3d9 {
namespace {

// Reads a yes/no setting spelled `yes` or `no`, or unset; anything else is a problem.
bool readChoice(const DriverSettings::Lookup& lookup, const char* name, std::string_view yes,
                std::string_view no, std::vector<std::string>& problems)
{
    const char* value = lookup(name);
    if (!value || !*value || value == no)
        return false;
    if (value == yes)
        return true;
    problems.push_back(std::string(name) + "=" + value + " is not understood (" + std::string(yes) +
                       " or " + std::string(no) + "); it is ignored");
    return false;
}

}  // namespace

DriverSettings DriverSettings::parse(const Lookup& lookup, std::vector<std::string>& problems)
{
    DriverSettings settings;
    settings.forceImmediate =
        readChoice(lookup, "CONEVIEW_PRESENT_INTERVAL", "immediate", "default", problems);
    settings.debug = readChoice(lookup, "CONEVIEW_DEBUG", "1", "0", problems);
    if (const char* path = lookup("CONEVIEW_FRAME_LOG"); path && *path) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::setvbuf(file, nullptr, _IOLBF, 0);  // a line at a time, however the process ends
            settings.frameLog.reset(file, std::fclose);
        } else
            problems.push_back(std::string("CONEVIEW_FRAME_LOG: cannot open ") + path + ": " +
                               std::strerror(errno) + "; no frames are logged");
    }
    return settings;
}

const DriverSettings& DriverSettings::process()
{
    static const DriverSettings settings = [] {
        std::vector<std::string> problems;
        DriverSettings read = parse(std::getenv, problems);
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, problem.c_str());
        return read;
    }();
    return settings;
}

void DriverSettings::logFrame(const present::FrameEvent& frame) const
{
    if (!frameLog)
        return;
    const auto time = static_cast<long long>(frame.nanoseconds);
    const auto msc = static_cast<unsigned long long>(frame.msc);
    switch (frame.kind) {
    case present::FrameEvent::Kind::began:
        std::fprintf(frameLog.get(), "%lld began\n", time);
        break;
    case present::FrameEvent::Kind::submitted:
        std::fprintf(frameLog.get(), "%lld submitted\n", time);
        break;
    case present::FrameEvent::Kind::sent:
        std::fprintf(frameLog.get(), "%lld sent\n", time);
        break;
    case present::FrameEvent::Kind::retrace:
        std::fprintf(frameLog.get(), "%lld retrace %llu\n", time, msc);
        break;
    case present::FrameEvent::Kind::feedback:
        std::fprintf(frameLog.get(), "%lld feedback %llu\n", time, msc);
        break;
    }
}

}  // namespace d3d9
