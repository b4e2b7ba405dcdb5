// End-to-end tests of the real viewer on a Wayland desktop with Xwayland beside it (weston nested
// in a private X server), where a client finds both WAYLAND_DISPLAY and DISPLAY: the viewer takes
// Wayland unless CONEVIEW_WINDOW_SYSTEM says otherwise, and then commits a frame for each of the
// compositor's repaints, no more and no fewer.
#include "frame_log.h"
#include "frames.h"
#include "viewer_launch.h"
#include "weston_xwayland.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

class XwaylandDesktopTest : public testing::Test {
protected:
    // Not leak-checked, as on any Wayland compositor (see wayland_viewer_test.cpp).
    static constexpr const char* noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
    e2e::WestonWithXwayland desktop;
    e2e::FrameLog log;
    e2e::ErrorOutput errors;

    // Whether the window comes to show the cone in its middle: weston animates a new window onto
    // the screen, and under load the first look may catch it still on its way.
    static bool showsTheCone(const e2e::ViewerOnXwaylandDesktop& viewer)
    {
        return e2e::eventually([&] { return viewer.capture(); }, e2e::showsConeInMiddle, 5s);
    }
};

TEST_F(XwaylandDesktopTest, TheViewerIsAWaylandClientCommittingOnceForEachRepaint)
{
    e2e::ViewerOnXwaylandDesktop viewer(desktop, CONEVIEW_BINARY, {log.option(), noLeakCheck},
                                        std::vector{std::pair{errors.fd(), 2}});
    EXPECT_TRUE(showsTheCone(viewer));
    std::this_thread::sleep_for(1s);  // past the start, when weston also repaints for itself
    const std::size_t repaintsBefore = e2e::westonRepaints(desktop.compositor()).size();
    const std::size_t framesBefore = log.read().size();
    std::this_thread::sleep_for(4s);
    const std::vector<std::int64_t> repaints = e2e::westonRepaints(desktop.compositor());
    const std::vector<e2e::LoggedFrame> frames = log.read();

    // Only a Wayland client gets the compositor's presentation feedback.
    EXPECT_GT(e2e::countOfKind(frames, "shown"), 0) << "the viewer did not become a Wayland client";
    // Each rate on its own clock: the viewer's on CLOCK_MONOTONIC, weston's on its own.
    const double commits = e2e::framesPerSecond(std::span(frames).subspan(framesBefore));
    const double repainted = e2e::ratePerSecond(std::span(repaints).subspan(repaintsBefore));
    RecordProperty("commits_per_second", std::to_string(commits));
    RecordProperty("weston_repaints_per_second", std::to_string(repainted));
    EXPECT_GT(repainted, 10) << "weston hardly repainted";
    EXPECT_NEAR(commits, repainted, repainted * 0.02)
        << "commits per second against weston's repaints per second";
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(e2e::exitTime), 0);
    EXPECT_EQ(errors.text(), "");
}

// An X11 client of Xwayland shows the cone, paced by Xwayland's Present: every frame's time comes
// from its retrace.
TEST_F(XwaylandDesktopTest, ChoosingX11MakesItAnXwaylandClientPacedByItsPresent)
{
    e2e::ViewerOnXwaylandDesktop viewer(desktop, CONEVIEW_BINARY,
                                        {log.option(), noLeakCheck, "CONEVIEW_WINDOW_SYSTEM=x11"},
                                        std::vector{std::pair{errors.fd(), 2}});
    EXPECT_TRUE(showsTheCone(viewer));
    const std::size_t framesBefore = log.read().size();  // the first is put before any wait
    std::this_thread::sleep_for(2s);
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(e2e::exitTime), 0);
    const std::vector<e2e::LoggedFrame> all = log.read();
    const std::span frames = std::span(all).subspan(framesBefore);
    ASSERT_GT(frames.size(), 60u);
    EXPECT_EQ(e2e::countOfKind(frames, "shown"), static_cast<long>(frames.size()))
        << "every frame's time should come from Xwayland's retrace";
    EXPECT_EQ(errors.text(), "");
}

}  // namespace
