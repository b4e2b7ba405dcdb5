// Weston starts Xwayland on the first X client and logs the display it listens on at once.
#include "xwayland_on_weston.h"

#include <X11/Xlib.h>
#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// A fixed name does not clash between sessions, because the socket is created inside
// XDG_RUNTIME_DIR and each session has its own.
constexpr const char* socketName = "coneview-xwayland";

// Makes a private folder (mode 0700) to serve as the session's XDG_RUNTIME_DIR.
std::filesystem::path makeRuntimeDirectory()
{
    std::string path =
        (std::filesystem::temp_directory_path() / "coneview-xwayland-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's in place, so the string must be modifiable
    // and holds the real path afterwards.
    if (mkdtemp(path.data()) == nullptr)
        throw std::runtime_error("cannot make a runtime folder for weston");
    return path;
}

// The X display that weston's log says Xwayland listens on; empty until it says so.
std::string announcedDisplay(const std::filesystem::path& log)
{
    // Returns the rest of the first line that contains this text, so "xserver listening on display
    // :1" gives ":1". A log that does not exist yet reads as empty.
    constexpr std::string_view announcement = "xserver listening on display ";
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);)
        if (const std::size_t at = line.find(announcement); at != std::string::npos)
            return line.substr(at + announcement.size());
    return {};
}

}  // namespace

XwaylandOnWeston::XwaylandOnWeston()
    : server_(width, height), runtimeDirectory_(makeRuntimeDirectory())
{
    const std::filesystem::path log = runtimeDirectory_ / "weston.log";
    const FileDescriptor quiet = openNullDevice();
    const std::vector<std::pair<int, int>> fds = {{quiet.get(), 1}, {quiet.get(), 2}};
    weston_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{
            "weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
            "--width=" + std::to_string(width), "--height=" + std::to_string(height),
            std::string("--socket=") + socketName, "--idle-time=0", "--log=" + log.string()},
        environmentWith(
            {"DISPLAY=" + server_.displayName(), "XDG_RUNTIME_DIR=" + runtimeDirectory_.string()},
            {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}),
        fds);
    // The wait also ends when weston exits, so that a failed start is noticed at once and not
    // after 10 s. That is why its exit is tested again below.
    const bool announced = waitUntil(
        [&] {
            xDisplay_ = announcedDisplay(log);
            return weston_->waitForExit(0ms) || !xDisplay_.empty();
        },
        10s);
    if (!announced || weston_->waitForExit(0ms))
        throw std::runtime_error("weston did not start Xwayland on " + server_.displayName());
}

XwaylandOnWeston::~XwaylandOnWeston()
{
    // Weston goes first, since its log and socket are in the folder. The Xvfb it draws on outlives
    // it, as server_ is destroyed after this body. The error code keeps a failed removal from
    // throwing out of the destructor.
    weston_->stop(2s);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
}

std::vector<std::string> XwaylandOnWeston::clientEnvironment() const
{
    return {"DISPLAY=" + xDisplay_, std::string("WAYLAND_DISPLAY=") + socketName,
            "XDG_RUNTIME_DIR=" + runtimeDirectory_.string()};
}

Image XwaylandOnWeston::screen() const
{
    // Reading the root window includes the windows shown on it, and the Xvfb screen has the same
    // size as weston's output.
    std::optional<Image> picture = server_.capture(DefaultRootWindow(server_.connection()));
    if (!picture)
        throw std::runtime_error("weston's output cannot be read");
    return *picture;
}

}  // namespace e2e
