// With --xwayland weston takes an X display at once, listening on it for Xwayland, and says in its
// log which one ("xserver listening on display :N"). The number depends on the X servers and
// stale lock files already there, so it is read, never assumed; a line is read only once whole.
#include "weston_xwayland.h"

#include <algorithm>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// The X display weston's log announces for Xwayland; empty until it does. The last line, while
// weston may still be writing it, counts only once it ends.
std::string announcedDisplay(const std::filesystem::path& log)
{
    std::ifstream file(log);
    const std::string marker = "xserver listening on display ";
    for (std::string line; std::getline(file, line) && !file.eof();) {
        if (const std::size_t at = line.find(marker); at != std::string::npos)
            return line.substr(at + marker.size());
    }
    return {};
}

// The environment given, with Xwayland's DISPLAY, and CONEVIEW_WINDOW_SYSTEM empty (which counts as
// unset) unless it is given, so that none leaks in from the test's own environment.
std::vector<std::string> withDisplayAndDriver(const WestonWithXwayland& desktop,
                                              const std::vector<std::string>& environment)
{
    std::vector<std::string> set = {"DISPLAY=" + desktop.xDisplay()};
    if (std::ranges::none_of(environment, [](const std::string& entry) {
            return entry.starts_with("CONEVIEW_WINDOW_SYSTEM=");
        }))
        set.emplace_back("CONEVIEW_WINDOW_SYSTEM=");
    set.insert(set.end(), environment.begin(), environment.end());
    return set;
}

}  // namespace

WestonWithXwayland::WestonWithXwayland()
    : compositor_({"--xwayland", "--logger-scopes=log,timeline"})
{
    if (!waitUntil([&] { return !(xDisplay_ = announcedDisplay(compositor_.logFile())).empty(); },
                   10s))
        throw std::runtime_error("weston announced no Xwayland display");
}

std::vector<std::string> WestonWithXwayland::clientEnvironment() const
{
    std::vector<std::string> set = compositor_.clientEnvironment();
    set.push_back("DISPLAY=" + xDisplay_);
    return set;
}

ViewerOnXwaylandDesktop::ViewerOnXwaylandDesktop(const WestonWithXwayland& desktop,
                                                 const std::string& binary,
                                                 const std::vector<std::string>& environment,
                                                 const std::vector<std::pair<int, int>>& fds)
    : WaylandViewer(desktop.compositor(), binary, withDisplayAndDriver(desktop, environment), fds)
{
}

std::vector<std::int64_t> westonRepaints(const Compositor& compositor)
{
    // A timeline line: { "T":[seconds, nanoseconds], "N":"core_repaint_finished", "wo":1 }
    static const std::regex repaint(R"re("T":\[(\d+), (\d+)\], "N":"core_repaint_finished")re");
    std::ifstream file(compositor.logFile());
    std::vector<std::int64_t> times;
    std::smatch match;
    for (std::string line; std::getline(file, line);) {
        if (std::regex_search(line, match, repaint))
            times.push_back(std::stoll(match[1]) * 1'000'000'000 + std::stoll(match[2]));
    }
    return times;
}

}  // namespace e2e
