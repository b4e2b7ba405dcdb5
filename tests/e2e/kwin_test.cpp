// The real viewer on kwin nested in a private X server at a fractional scale, with kwin's
// decorations switched off (`NoPlugin` in its kwinrc), so that kwin asks the client to draw its
// frame and tells it the scale in 120ths (`preferred_scale` 180 at 1.5). kwin_wayland carries a
// file capability that a container may refuse to run, so a copy of it runs, without a session bus
// (it needs none for this); the test is skipped where kwin is not installed.
#include "viewer_launch.h"
#include "x_server.h"

#include "title_bar/frame_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace bar = windowing::title_bar;

constexpr const char* kwinBinary = "/usr/bin/kwin_wayland";
constexpr const char* socketName = "coneview";
// Bounds for a loaded machine, not measures: waits end as soon as what they wait for is there.
constexpr auto startTime = 20s;
constexpr auto showTime = 10s;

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
        [&] { return errors.text().find(".preferred_scale(180)") != std::string::npos; }, showTime))
        << "kwin told no scale of 1.5";
    const bar::FrameLayout layout = bar::layoutFrame({.client = {784, 561}});
    const bar::Rect& top = layout.bands[static_cast<int>(bar::Band::top)];
    const int width = static_cast<int>(std::lround(top.width * 1.5));
    const int height = static_cast<int>(std::lround(top.height * 1.5));
    EXPECT_TRUE(e2e::waitUntil([&] { return madeBuffer(errors.text(), width, height); }, showTime))
        << "no " << width << " x " << height << " buffer for our bar's " << top.width << " x "
        << top.height;
}

}  // namespace
