// Weston is ready once its socket exists and its output window shows the background colour set in
// its configuration (the desktop shell has drawn) everywhere but under its pointer, which it draws
// wherever its seat's pointer lies, now and then over the top-left corner. Panels, animations and
// locking are switched off there, so that the output holds the background and the windows alone.
#include "wayland_session.h"

#include "viewer_launch.h"

#include <X11/Xlib.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t background = 0x203040;
constexpr const char* socketName = "coneview";
constexpr const char* outputTitle = "Weston Compositor - screen0";
// Smaller black areas, such as the pointer's outline, are not a window's inside.
constexpr int smallestInside = 32;
// No more pixels than this are the pointer's: its largest image at weston's cursor size, on an
// output of scale 1 (scaled outputs draw it as many times larger each way).
constexpr long pointerArea = 64 * 64;

// Makes a private folder (mode 0700) to serve as the session's XDG_RUNTIME_DIR.
std::filesystem::path makeRuntimeDirectory()
{
    std::string path =
        (std::filesystem::temp_directory_path() / "coneview-wayland-XXXXXX").string();
    if (mkdtemp(path.data()) == nullptr)
        throw std::runtime_error("cannot make a runtime folder for weston");
    return path;
}

void writeConfiguration(const std::filesystem::path& file, bool panel)
{
    std::ofstream out(file);
    out << "[core]\nidle-time=0\n"
        << "[shell]\nbackground-color=0xff" << std::hex << background << std::dec << "\n"
        << "panel-position=" << (panel ? "top" : "none") << "\n"
        << "locking=false\nanimation=none\nclose-animation=none\n"
        << "startup-animation=none\nfocus-animation=none\n";
    if (!out)
        throw std::runtime_error("cannot write weston's configuration");
}

// Whether the picture shows the background but for a pointer's worth of pixels at most.
bool showsBackground(const Image& picture, int scale)
{
    return std::ranges::count_if(picture.pixels, [](std::uint32_t pixel) {
               return pixel != background;
           }) <= pointerArea * scale * scale;
}

// Counts the pure black pixels of each row (or column) within the given span of the other axis.
std::vector<int> blackCounts(const Image& image, bool rows, int from, int to)
{
    std::vector<int> counts(static_cast<std::size_t>(rows ? image.height : image.width), 0);
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
        for (int j = from; j < to; ++j)
            counts[i] += (rows ? pixelAt(image, j, i) : pixelAt(image, i, j)) == 0;
    }
    return counts;
}

// The first and one past the last index whose count is over half the largest.
std::pair<int, int> mostlyBlack(const std::vector<int>& counts)
{
    const int most = *std::max_element(counts.begin(), counts.end());
    int first = -1;
    int last = -1;
    for (int i = 0; i < static_cast<int>(counts.size()); ++i) {
        if (counts[i] > most / 2) {
            first = first < 0 ? i : first;
            last = i;
        }
    }
    return {first, last + 1};
}

}  // namespace

Compositor::Compositor(const std::vector<std::string>& arguments, int scale, OutputSize output,
                       bool panel)
    : server_(output.width * scale, output.height * scale), scale_(scale), panel_(panel),
      runtimeDirectory_(makeRuntimeDirectory())
{
    const std::filesystem::path configuration = runtimeDirectory_ / "weston.ini";
    writeConfiguration(configuration, panel);
    const FileDescriptor quiet = openNullDevice();
    const std::vector<std::pair<int, int>> fds = {{quiet.get(), 1}, {quiet.get(), 2}};
    std::vector<std::string> command = {"weston",
                                        "--backend=x11-backend.so",
                                        "--use-pixman",
                                        "--width=" + std::to_string(output.width),
                                        "--height=" + std::to_string(output.height),
                                        "--scale=" + std::to_string(scale),
                                        std::string("--socket=") + socketName,
                                        "--idle-time=0",
                                        "--config=" + configuration.string(),
                                        "--log=" + logFile().string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    weston_ = std::make_unique<ChildProcess>(
        command,
        environmentWith(
            {"DISPLAY=" + server_.displayName(), "XDG_RUNTIME_DIR=" + runtimeDirectory_.string()},
            {"WAYLAND_DISPLAY", "WAYLAND_SOCKET"}),
        fds);
    std::string missing;
    waitUntil(
        [&] {
            missing = whatIsMissing();
            return missing.empty() || weston_->waitForExit(0ms).has_value();
        },
        10s);
    if (!missing.empty()) {
        end();
        throw std::runtime_error("weston did not come up on " + server_.displayName() + ": " +
                                 missing);
    }
    // Keys go to weston's output window whatever happens to the pointer.
    XSetInputFocus(server_.connection(), output_, RevertToParent, CurrentTime);
    XSync(server_.connection(), False);
    // Only the desktop shell, whose background sets a pointer image, draws a pointer over an
    // output without windows.
    const bool drawsPointer = std::ranges::none_of(
        arguments, [](const std::string& argument) { return argument.starts_with("--shell="); });
    if (!bringPointerIn(drawsPointer)) {
        end();
        throw std::runtime_error("weston on " + server_.displayName() +
                                 " does not follow the pointer");
    }
}

Compositor::~Compositor()
{
    end();
}

std::string Compositor::whatIsMissing()
{
    if (const std::optional<int> code = weston_->waitForExit(0ms))
        return "it ended with code " + std::to_string(*code);
    const std::optional<WindowId> output = server_.findWindow(outputTitle);
    output_ = output.value_or(0);
    if (!output)
        return "no output window";
    const std::optional<Image> picture = server_.capture(*output);
    const int panel = panel_ ? panelHeight * scale_ : 0;
    if (!picture ||
        !showsBackground(crop(*picture, 0, panel, picture->width, picture->height - panel), scale_))
        return "its output shows no background";
    if (panel_ && pixelAt(*picture, picture->width / 2, panel / 2) == background)
        return "no panel";
    if (!std::filesystem::exists(runtimeDirectory_ / socketName))
        return "no socket";
    return {};
}

// Weston's X11 backend follows the X pointer only from the moment it enters the output window, and
// a fresh X server starts its pointer inside that window already: until it has left and come
// back, clicks land wherever weston last saw the pointer. So the pointer is taken out, onto a small
// window of ours over the output, and back in as that window goes; weston then draws its pointer
// where the X pointer is, which shows that it follows, where it draws one. It is left at the bottom
// right corner, where little of it shows.
bool Compositor::bringPointerIn(bool drawsPointer)
{
    Display* display = server_.connection();
    const Image blank = screen();
    const Point middle{blank.width / 2, blank.height / 2};
    const Rect underMiddle{middle.x, middle.y, 16, 16};
    for (int attempt = 0; attempt < 3; ++attempt) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        const Window cover =
            XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, CopyFromParent,
                          InputOnly, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapRaised(display, cover);
        server_.movePointer(0, 0);
        XDestroyWindow(display, cover);
        server_.movePointer(middle.x, middle.y);
        const bool follows = !drawsPointer || waitUntil(
                                                  [&] {
                                                      const Image under = screen(underMiddle);
                                                      return std::ranges::any_of(
                                                          under.pixels, [](std::uint32_t pixel) {
                                                              return pixel != background;
                                                          });
                                                  },
                                                  2s);
        if (follows) {
            server_.movePointer(blank.width - 1, blank.height - 1);
            return true;
        }
    }
    return false;
}

void Compositor::end()
{
    weston_->stop(2s);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDirectory_, ignored);
}

std::vector<std::string> Compositor::clientEnvironment() const
{
    return {std::string("WAYLAND_DISPLAY=") + socketName,
            "XDG_RUNTIME_DIR=" + runtimeDirectory_.string()};
}

Image Compositor::screen(std::optional<Rect> area) const
{
    std::optional<Image> picture = server_.capture(output_, area);
    if (!picture)
        throw std::runtime_error("weston's output cannot be read");
    return *picture;
}

void Compositor::kill(int signal)
{
    weston_->signal(signal);
    if (!weston_->waitForExit(5s))
        throw std::runtime_error("weston did not end");
}

std::optional<Rect> findInside(const Image& screen)
{
    const auto [top, bottom] = mostlyBlack(blackCounts(screen, true, 0, screen.width));
    if (top < 0 || bottom - top < smallestInside)
        return std::nullopt;
    const auto [left, right] = mostlyBlack(blackCounts(screen, false, top, bottom));
    if (left < 0 || right - left < smallestInside)
        return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

WaylandViewer::WaylandViewer(const Compositor& compositor, const std::string& binary,
                             const std::vector<std::string>& environment,
                             const std::vector<std::pair<int, int>>& fds)
    : compositor_(compositor)
{
    std::vector<std::string> set = compositor.clientEnvironment();
    set.insert(set.end(), environment.begin(), environment.end());
    process_ = launchViewer(binary, environmentWith(set, {"DISPLAY"}), fds, [&](std::string& seen) {
        const std::optional<Image> image = capture();
        seen = image ? "a window with nothing lit" : "no window";
        return image && countColours(*image).lit() > 0;
    });
}

std::optional<Image> WaylandViewer::capture() const
{
    const Image screen = compositor_.screen();
    const std::optional<Rect> area = findInside(screen);
    if (!area)
        return std::nullopt;
    return crop(screen, area->x, area->y, area->width, area->height);
}

}  // namespace e2e
