// End-to-end tests of the real viewer on a Wayland desktop with Xwayland beside it (weston nested
// in a private X server), where a client finds both WAYLAND_DISPLAY and DISPLAY: the viewer takes
// Wayland unless SDL_VIDEODRIVER says otherwise, and then commits a frame for each of the
// compositor's repaints, no more and no fewer.
#include "weston_xwayland.h"

#include "viewer_launch.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A frame log in a file of its own, removed with it.
class FrameLogFile {
public:
    FrameLogFile()
    {
        std::string path =
            (std::filesystem::temp_directory_path() / "coneview-frames-XXXXXX").string();
        const int fd = mkstemp(path.data());
        if (fd < 0)
            throw std::runtime_error("cannot make a frame log file");
        close(fd);
        path_ = path;
    }
    ~FrameLogFile() { unlink(path_.c_str()); }
    FrameLogFile(const FrameLogFile&) = delete;
    FrameLogFile& operator=(const FrameLogFile&) = delete;

    std::string setting() const { return "CONEVIEW_FRAME_LOG=" + path_; }
    e2e::FrameLog read() const { return e2e::readFrameLog(path_); }

private:
    std::string path_;
};

class XwaylandDesktopTest : public testing::Test {
protected:
    // Not leak-checked, as on any Wayland compositor (see wayland_viewer_test.cpp).
    static constexpr const char* noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
    e2e::WestonWithXwayland desktop;
    FrameLogFile log;
    e2e::ErrorOutput errors;
};

TEST_F(XwaylandDesktopTest, TheViewerIsAWaylandClientCommittingOnceForEachRepaint)
{
    e2e::ViewerOnXwaylandDesktop viewer(desktop, CONEVIEW_BINARY, {log.setting(), noLeakCheck},
                                        std::vector{std::pair{errors.fd(), 2}});
    EXPECT_TRUE(e2e::showsConeInMiddle(*viewer.capture()));
    std::this_thread::sleep_for(1s);  // past the start, when weston also repaints for itself
    const std::size_t repaintsBefore = e2e::westonRepaints(desktop.compositor()).size();
    const std::size_t framesBefore = log.read().times.size();
    std::this_thread::sleep_for(4s);
    const std::vector<std::int64_t> repaints = e2e::westonRepaints(desktop.compositor());
    const e2e::FrameLog frames = log.read();

    // Only a Wayland client gets the compositor's presentation feedback.
    EXPECT_GT(frames.feedback, 0) << "the viewer did not become a Wayland client";
    // Each rate on its own clock: the viewer's on CLOCK_MONOTONIC, weston's on its own.
    const double commits = e2e::ratePerSecond(std::span(frames.times).subspan(framesBefore));
    const double repainted = e2e::ratePerSecond(std::span(repaints).subspan(repaintsBefore));
    EXPECT_GT(repainted, 10) << "weston hardly repainted";
    EXPECT_NEAR(commits, repainted, repainted * 0.03)
        << "commits per second against weston's repaints per second";
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(10s), 0);
    EXPECT_EQ(errors.text(), "");
}

TEST_F(XwaylandDesktopTest, SdlVideoDriverX11StillMakesItAnXwaylandClient)
{
    e2e::ViewerOnXwaylandDesktop viewer(desktop, CONEVIEW_BINARY,
                                        {log.setting(), noLeakCheck, "SDL_VIDEODRIVER=x11"},
                                        std::vector{std::pair{errors.fd(), 2}});
    EXPECT_TRUE(e2e::showsConeInMiddle(*viewer.capture()));
    EXPECT_EQ(log.read().feedback, 0) << "presentation feedback reached an X11 client";
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(10s), 0);
    EXPECT_EQ(errors.text(), "");
}

}  // namespace
