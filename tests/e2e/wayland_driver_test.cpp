// End-to-end tests of the viewer's Wayland driver beyond a plain desktop: a held key that repeats,
// an output of scale 2, weston's kiosk shell (a fullscreen window that the compositor scales the
// picture to), and weston's headless backend, which has no seat and shows nothing to anyone, yet
// the viewer must commit frames there and end cleanly on SIGTERM. Error output stays empty.
#include "frame_log.h"
#include "frames.h"
#include "viewer_launch.h"
#include "wayland_session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stdlib.h>

namespace {

using namespace std::chrono_literals;
using e2e::countColours;

using e2e::exitTime;
using e2e::showTime;
// As in the other Wayland tests: memory errors are checked here, leaks by the unit tests.
constexpr const char* noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

// Holding Page Down for more than weston's repeat delay (400 ms, then 40 a second) moves the
// camera away step after step: the cone ends up at under a quarter of the pixels it had, where one
// step would take a tenth. Weston itself sends a held key once, so only the viewer's own repeat
// can take it that far.
TEST(WaylandDriver, AHeldKeyRepeatsWhileHeld)
{
    const e2e::Compositor compositor;
    const e2e::ErrorOutput errors;
    e2e::WaylandViewer viewer(compositor, CONEVIEW_BINARY, {noLeakCheck}, {{errors.fd(), 2}});
    const std::optional<e2e::Rect> inside = viewer.inside();
    ASSERT_TRUE(inside);
    const int start = countColours(viewer.capture(*inside)).lit();
    compositor.pressKey("Next", 1500ms);
    EXPECT_TRUE(e2e::waitUntil(
        [&] { return countColours(viewer.capture(*inside)).lit() < start / 4; }, showTime))
        << "the cone did not move far away";
    EXPECT_EQ(errors.text(), "");
}

// On an output of scale 2 the window is twice as large in the output's pixels, its picture shows
// the cone as at scale 1, and our title bar is drawn at the output's pixels: its title's edges do
// not come in the 2 x 2 blocks of a picture drawn at half size and doubled.
TEST(WaylandDriver, OnAnOutputOfScaleTwoTheWindowIsDoubledOnceAndTheTitleBarIsSharp)
{
    const e2e::Compositor compositor({}, 2);
    const e2e::ErrorOutput errors;
    e2e::WaylandViewer viewer(compositor, CONEVIEW_BINARY, {noLeakCheck}, {{errors.fd(), 2}});
    const std::optional<e2e::Rect> inside = viewer.inside();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->width, 2 * 784);
    EXPECT_EQ(inside->height, 2 * 561);
    EXPECT_TRUE(e2e::showsConeInMiddle(*viewer.capture()));
    // The bar's middle half, where the title is: windows lie at even device pixels, so a bar drawn
    // at scale 1 and doubled would have each even column equal to the odd one after it.
    const e2e::Image bar = compositor.screen(
        e2e::Rect{inside->x + inside->width / 4, inside->y - 2 * 37, inside->width / 2, 2 * 37});
    int unlikePairs = 0;
    for (int y = 0; y < bar.height; ++y)
        for (int x = 0; x + 1 < bar.width; x += 2)
            unlikePairs += e2e::pixelAt(bar, x, y) != e2e::pixelAt(bar, x + 1, y);
    EXPECT_GT(unlikePairs, 100) << "the title bar looks doubled";
    EXPECT_EQ(errors.text(), "");
}

// Weston's kiosk shell makes the window fullscreen; the 800 x 600 picture fills the output.
TEST(WaylandDriver, UnderAKioskShellThePictureFillsTheOutput)
{
    const e2e::Compositor compositor({"--shell=kiosk-shell.so"});
    const e2e::ErrorOutput errors;
    e2e::WaylandViewer viewer(compositor, CONEVIEW_BINARY, {noLeakCheck}, {{errors.fd(), 2}});
    const std::optional<e2e::Rect> inside = viewer.inside();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->width, e2e::Compositor::width);
    EXPECT_EQ(inside->height, e2e::Compositor::height);
    EXPECT_TRUE(e2e::showsConeInMiddle(*viewer.capture()));
    EXPECT_EQ(errors.text(), "");
}

// Weston's headless backend: no seat, no screen. It runs on a private runtime folder, which it
// removes when it goes.
class HeadlessWeston {
public:
    HeadlessWeston()
    {
        std::string path =
            (std::filesystem::temp_directory_path() / "coneview-headless-XXXXXX").string();
        if (mkdtemp(path.data()) == nullptr)
            throw std::runtime_error("cannot make a runtime folder for weston");
        runtime_ = path;
        const e2e::FileDescriptor quiet = e2e::openNullDevice();
        weston_ = std::make_unique<e2e::ChildProcess>(
            std::vector<std::string>{"weston", "--backend=headless-backend.so", "--use-pixman",
                                     "--socket=headless", "--idle-time=0"},
            e2e::environmentWith({"XDG_RUNTIME_DIR=" + runtime_.string()},
                                 {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"}),
            std::vector{std::pair{quiet.get(), 1}, std::pair{quiet.get(), 2}});
        if (!e2e::waitUntil([&] { return std::filesystem::exists(runtime_ / "headless"); }, 10s))
            throw std::runtime_error("headless weston did not come up");
    }
    ~HeadlessWeston()
    {
        weston_->stop(2s);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
    }
    HeadlessWeston(const HeadlessWeston&) = delete;
    HeadlessWeston& operator=(const HeadlessWeston&) = delete;

    std::vector<std::string> clientEnvironment() const
    {
        return {"WAYLAND_DISPLAY=headless", "XDG_RUNTIME_DIR=" + runtime_.string()};
    }

private:
    std::filesystem::path runtime_;
    std::unique_ptr<e2e::ChildProcess> weston_;
};

TEST(WaylandDriver, OnACompositorWithoutASeatItCommitsFramesAndEndsCleanlyOnSigterm)
{
    const HeadlessWeston compositor;
    const e2e::FrameLog log;
    const e2e::ErrorOutput errors;
    std::vector<std::string> environment = compositor.clientEnvironment();
    environment.push_back(log.option());
    environment.push_back(noLeakCheck);
    e2e::ChildProcess viewer({CONEVIEW_BINARY}, e2e::environmentWith(environment, {"DISPLAY"}),
                             {{errors.fd(), 2}});
    constexpr std::size_t enough = 30;
    EXPECT_TRUE(e2e::waitUntil([&] { return log.read().size() >= enough; }, showTime))
        << log.read().size() << " frames logged; " << errors.text();
    viewer.signal(SIGTERM);
    EXPECT_EQ(viewer.waitForExit(exitTime), 0);
    EXPECT_EQ(errors.text(), "");
}

}  // namespace
