// The real viewer on kwin nested in a private X server (its output an X window there, read back
// through X; keys go in through XTest), with kwin's decorations switched off (`NoPlugin` in its
// kwinrc), so that kwin asks the client to draw its frame:
// - at a fractional scale, where kwin tells the scale in 120ths (`preferred_scale` 180 at 1.5);
// - at scale 1, where kwin scales the viewer's 800x600 frames to the 784x561 client area: when it
//   was told of the changed bands of a frame it drew each apart and left a row of an older frame
//   between two, across the cone. With the camera where those rows showed (z = 4, then 5) in
//   Gouraud shading, no row of the cone may keep its pixels while the rows beside it change; a
//   failure leaves the last picture in e2e-failures/.
// kwin_wayland carries a file capability that a container may refuse to run, so a copy of it
// runs, without a session bus (it needs none for this); the tests are skipped where kwin is not
// installed.
#include "frames.h"
#include "viewer_launch.h"
#include "x_server.h"

#include "title_bar/frame_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Last: its macros would clash with the names above.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace bar = windowing::title_bar;

constexpr const char* kwinBinary = "/usr/bin/kwin_wayland";
constexpr const char* socketName = "coneview";
// Bounds for a loaded machine, not measures: waits end as soon as what they wait for is there.
// Nested kwin is slower to start and to answer than the other desktops, so it has its own.
constexpr auto startTime = 20s;
constexpr auto kwinShowTime = 2 * e2e::showTime;

// kwin nested in its own X server, with a runtime and a configuration folder of its own, removed
// when it goes.
class NestedKwin {
public:
    explicit NestedKwin(double scale) : server_(1600, 1200)
    {
        std::string path = (fs::temp_directory_path() / "coneview-kwin-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("cannot make a folder for kwin");
        folder_ = path;
        fs::create_directory(folder_ / "config");
        std::ofstream(folder_ / "config" / "kwinrc") << "[org.kde.kdecoration2]\nNoPlugin=true\n";
        fs::copy_file(kwinBinary, folder_ / "kwin_wayland");
        quiet_ = e2e::openNullDevice();
        kwin_ = std::make_unique<e2e::ChildProcess>(
            std::vector<std::string>{(folder_ / "kwin_wayland").string(), "--x11-display",
                                     server_.displayName(), "--socket", socketName, "--width",
                                     "1400", "--height", "1100", "--scale", std::to_string(scale)},
            e2e::environmentWith({"DISPLAY=" + server_.displayName(),
                                  "XDG_RUNTIME_DIR=" + folder_.string(),
                                  "XDG_CONFIG_HOME=" + (folder_ / "config").string()},
                                 {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"}),
            std::vector{std::pair{quiet_.get(), 1}, std::pair{quiet_.get(), 2}});
        if (!e2e::waitUntil([&] { return fs::exists(folder_ / socketName); }, startTime))
            throw std::runtime_error("kwin did not come up on " + server_.displayName());
    }
    ~NestedKwin()
    {
        kwin_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    NestedKwin(const NestedKwin&) = delete;
    NestedKwin& operator=(const NestedKwin&) = delete;

    std::vector<std::string> clientEnvironment() const
    {
        return {std::string("WAYLAND_DISPLAY=") + socketName,
                "XDG_RUNTIME_DIR=" + folder_.string()};
    }
    void pressKey(const char* keysymName) const { server_.pressKey(keysymName); }
    // kwin's output and what lies around it: the X server's whole screen.
    std::optional<e2e::Image> screen() const
    {
        return server_.capture(DefaultRootWindow(server_.connection()));
    }

private:
    e2e::XServer server_;
    fs::path folder_;
    e2e::FileDescriptor quiet_;
    std::unique_ptr<e2e::ChildProcess> kwin_;
};

// Whether the viewer's protocol log shows a buffer of this size made.
bool madeBuffer(const std::string& log, int width, int height)
{
    return log.find(", 0, " + std::to_string(width) + ", " + std::to_string(height) + ", " +
                    std::to_string(width * 4) + ", ") != std::string::npos;
}

// At 1.5 our bar must be drawn at 1.5 device pixels a logical one: the top band's buffer, read
// from the viewer's protocol log, has its logical size times 1.5.
TEST(KwinTest, OurBarIsDrawnAtTheFractionalScaleKwinTells)
{
    if (!fs::exists(kwinBinary))
        GTEST_SKIP() << "kwin is not installed";
    const NestedKwin kwin(1.5);
    e2e::ErrorOutput errors;
    std::vector<std::string> environment = kwin.clientEnvironment();
    environment.push_back("WAYLAND_DEBUG=1");
    e2e::ChildProcess viewer({CONEVIEW_BINARY},
                             e2e::environmentWith(environment, {"DISPLAY", "WAYLAND_SOCKET"}),
                             {{errors.fd(), 2}});
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return errors.text().find(".preferred_scale(180)") != std::string::npos; },
        kwinShowTime))
        << "kwin told no scale of 1.5";
    const bar::FrameLayout layout = bar::layoutFrame({.client = {784, 561}});
    const present::Rect& top = layout.bands[static_cast<int>(bar::Band::top)];
    const int width = static_cast<int>(std::lround(top.width * 1.5));
    const int height = static_cast<int>(std::lround(top.height * 1.5));
    EXPECT_TRUE(
        e2e::waitUntil([&] { return madeBuffer(errors.text(), width, height); }, kwinShowTime))
        << "no " << width << " x " << height << " buffer for our bar's " << top.width << " x "
        << top.height;
}

// Whether a pixel is the cone's: red, or a blend of red and white (the title bar is grey).
bool isCone(std::uint32_t pixel)
{
    const int red = (pixel >> 16) & 0xFF;
    const int green = (pixel >> 8) & 0xFF;
    return red > 100 && red > green + 40;
}

// The rows of the cone that kept their pixels through every frame while the rows beside them
// changed: rows of an older frame left on screen.
std::vector<int> rowsLeftBehind(const std::vector<e2e::Image>& frames)
{
    const e2e::Image& first = frames.front();
    int left = first.width, right = 0, top = first.height, bottom = 0;
    for (int y = 0; y < first.height; ++y)
        for (int x = 0; x < first.width; ++x)
            if (isCone(e2e::pixelAt(first, x, y))) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    const auto rowChanges = [&](int y) {
        for (std::size_t i = 1; i < frames.size(); ++i)
            for (int x = left; x < right; ++x)
                if (e2e::pixelAt(frames[i], x, y) != e2e::pixelAt(frames[0], x, y))
                    return true;
        return false;
    };
    std::vector<int> behind;
    for (int y = top + 1; y + 1 < bottom; ++y)
        if (!rowChanges(y) && rowChanges(y - 1) && rowChanges(y + 1))
            behind.push_back(y);
    return behind;
}

TEST(KwinTest, LeavesNoRowOfAnOlderFrameAcrossTheConeWhereItScalesTheFrame)
{
    if (!fs::exists(kwinBinary))
        GTEST_SKIP() << "kwin is not installed";
    const NestedKwin kwin(1);
    e2e::ErrorOutput errors;
    const e2e::Capture screen = [&] { return kwin.screen(); };
    std::unique_ptr<e2e::ChildProcess> viewer = e2e::launchViewer(
        CONEVIEW_BINARY,
        e2e::environmentWith(kwin.clientEnvironment(), {"DISPLAY", "CONEVIEW_WINDOW_SYSTEM"}),
        {{errors.fd(), 2}}, [&](std::string&) {
            const std::optional<e2e::Image> image = kwin.screen();
            return image && std::ranges::any_of(image->pixels, isCone);
        });
    for (int i = 0; i < 4; ++i)
        kwin.pressKey("Prior");
    kwin.pressKey("F5");
    for (const int z : {4, 5}) {
        SCOPED_TRACE("the camera at z = " + std::to_string(z));
        if (z == 5)
            kwin.pressKey("Prior");
        e2e::nextFrames(screen, 20, kwinShowTime);  // the keys have taken effect by then
        const std::vector<e2e::Image> frames = e2e::nextFrames(screen, 12, kwinShowTime);
        ASSERT_EQ(frames.size(), 12u) << "the cone stopped turning";
        const std::vector<int> behind = rowsLeftBehind(frames);
        EXPECT_TRUE(behind.empty())
            << behind.size() << " rows left behind, the first at y = " << behind.front();
        if (!behind.empty()) {
            fs::create_directories("e2e-failures");
            writePng("e2e-failures/Kwin.rows-left-behind-z" + std::to_string(z) + ".png",
                     frames.back());
        }
    }
    viewer->signal(SIGTERM);
    EXPECT_EQ(viewer->waitForExit(kwinShowTime), 0);
    EXPECT_EQ(errors.text(), "");
}

}  // namespace
