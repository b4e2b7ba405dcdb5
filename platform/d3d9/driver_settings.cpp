#include "driver_settings.h"

#include <diagnostics.h>

#include <algorithm>
#include <array>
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
    problems.push_back(std::string(name) + "=" + diagnostics::echo(value) + " is not understood (" +
                       std::string(yes) + " or " + std::string(no) + "); it is ignored");
    return false;
}

// How each step of a frame is logged: its word, whether the display's retrace count follows, and
// whether it says the frame was shown.
struct StepLine {
    present::FrameEvent::Kind kind;
    const char* word;
    bool counted;
    bool shown;
};
constexpr std::array stepLines = {
    StepLine{present::FrameEvent::Kind::began, "began", false, false},
    StepLine{present::FrameEvent::Kind::submitted, "submitted", false, false},
    StepLine{present::FrameEvent::Kind::sent, "sent", false, true},
    StepLine{present::FrameEvent::Kind::shown, "shown", true, true},
    StepLine{present::FrameEvent::Kind::discarded, "discarded", false, true},
};

}  // namespace

DriverSettings DriverSettings::parse(const Lookup& lookup, std::vector<std::string>& problems)
{
    DriverSettings settings;
    settings.forceImmediate =
        readChoice(lookup, "CONEVIEW_PRESENT_INTERVAL", "immediate", "default", problems);
    if (const char* path = lookup("CONEVIEW_FRAME_LOG"); path && *path) {
        if (std::FILE* file = std::fopen(path, "a")) {
            // Written out at each frame shown (logFrame), its steps with it: one write a frame.
            std::setvbuf(file, nullptr, _IOFBF, BUFSIZ);
            settings.frameLog.reset(file, std::fclose);
        } else
            problems.push_back("CONEVIEW_FRAME_LOG: cannot open " + diagnostics::echo(path) + ": " +
                               std::strerror(errno) + "; no frames are logged");
    }
    return settings;
}

const DriverSettings& DriverSettings::process()
{
    // Static: the environment is read once for the process, and its problems are said once.
    static const DriverSettings settings = [] {
        std::vector<std::string> problems;
        DriverSettings read = parse(std::getenv, problems);
        for (const std::string& problem : problems)
            diagnostics::say({problem});
        diagnostics::debugging();  // read with the others, so that a bad value is said at start
        return read;
    }();
    return settings;
}

void DriverSettings::logFrame(const present::FrameEvent& frame) const
{
    if (!frameLog)
        return;
    const StepLine& line = *std::ranges::find(stepLines, frame.kind, &StepLine::kind);
    std::fprintf(frameLog.get(), "%lld %s", static_cast<long long>(frame.nanoseconds), line.word);
    if (line.counted)
        std::fprintf(frameLog.get(), " %llu", static_cast<unsigned long long>(frame.msc));
    std::fputc('\n', frameLog.get());
    // A frame's steps go out with the line that says it was shown, in one write, so that no way
    // of ending the process loses a frame shown.
    if (line.shown)
        std::fflush(frameLog.get());
}

}  // namespace d3d9
