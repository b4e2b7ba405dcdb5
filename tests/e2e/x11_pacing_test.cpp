// End-to-end pacing of the real viewer on X11, read from its frame log over several seconds: on an
// X server with the Present extension the display's retraces pace the frames, one frame each
// retrace; where the viewer cannot use its own presentation the clock does, at 60 Hz when the mode
// does not say; and under Xwayland, Xwayland's Present paces it. These are acceptance figures, so
// each is measured over a long window and allowed the stated tolerance.
#include "frame_log.h"
#include "viewer_launch.h"
#include "wayland_session.h"
#include "x11_session.h"
#include "xwayland_on_weston.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::LoggedFrame;

// Long enough for a rate within 0.3 frames a second to mean something.
constexpr auto measured = 5s;
// What the viewer does at start (the first frames, the window manager's placement) is left out.
constexpr auto settling = 1s;

// The frames the viewer logs over the measured window, once it has settled; it is then ended
// with SIGTERM and must exit with code 0.
std::vector<LoggedFrame> framesOfRun(e2e::ChildProcess& viewer, const e2e::FrameLog& log)
{
    std::this_thread::sleep_for(settling);
    const std::int64_t from = e2e::monotonicNs();
    std::this_thread::sleep_for(measured);
    const std::int64_t to = e2e::monotonicNs();
    viewer.signal(SIGTERM);
    EXPECT_EQ(viewer.waitForExit(1s), 0);
    const std::vector<LoggedFrame> all = log.read();
    return e2e::framesBetween(all, from, to);
}

// How many frames of the log came this kind.
long countOfKind(const std::vector<LoggedFrame>& frames, const std::string& kind)
{
    return std::ranges::count(frames, kind, &LoggedFrame::kind);
}

// The share of frames shown one retrace after the frame before.
double shareOneRetraceApart(const std::vector<LoggedFrame>& frames)
{
    int oneApart = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        oneApart += frames[i].msc == frames[i - 1].msc + 1;
    return frames.size() < 2 ? 0 : static_cast<double>(oneApart) / (frames.size() - 1);
}

TEST(X11PacingTest, PresentShowsOneFrameAtEachRetraceAtSixtyAFrameSecond)
{
    const e2e::Desktop desktop;
    const e2e::FrameLog log;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {log.option()});
    const std::vector<LoggedFrame> frames = framesOfRun(viewer.process(), log);
    ASSERT_GT(frames.size(), 200u);
    EXPECT_EQ(countOfKind(frames, "retrace"), static_cast<long>(frames.size()))
        << "every frame's time should come from the server's retrace";
    // The times are the server's own (UST), so this is the rate counted on the server's side.
    EXPECT_NEAR(e2e::framesPerSecond(frames), 60, 0.3);
    EXPECT_GE(shareOneRetraceApart(frames), 0.99);
}

TEST(X11PacingTest, WithoutItsOwnPresentationTheClockPacesAtSixtyFramesASecond)
{
    // Without MIT-SHM plain PutImage requests show the frames, which tell nothing of retraces.
    // Xvfb cannot leave the Present extension out, so this is the road without one.
    const e2e::Desktop desktop({24, {"-extension", "MIT-SHM"}});
    const e2e::FrameLog log;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {log.option()});
    const std::vector<LoggedFrame> frames = framesOfRun(viewer.process(), log);
    ASSERT_GT(frames.size(), 200u);
    EXPECT_EQ(countOfKind(frames, "sent"), static_cast<long>(frames.size()));
    EXPECT_NEAR(e2e::framesPerSecond(frames), 60, 0.3);
}

TEST(X11PacingTest, UnderXwaylandTheConeShowsAndXwaylandsPresentPacesIt)
{
    const e2e::XwaylandOnWeston session;
    const e2e::FrameLog log;
    std::vector<std::string> environment = session.clientEnvironment();
    environment.push_back("SDL_VIDEODRIVER=x11");
    environment.push_back(log.option());
    const auto viewer = e2e::launchViewer(
        CONEVIEW_BINARY, e2e::environmentWith(environment), {}, [&](std::string& seen) {
            const e2e::Image screen = session.screen();
            const std::optional<e2e::Rect> inside = e2e::findInside(screen);
            if (inside)
                seen = "a black window with no cone in it";
            return inside && e2e::showsConeInMiddle(e2e::crop(screen, inside->x, inside->y,
                                                              inside->width, inside->height));
        });
    const std::vector<LoggedFrame> frames = framesOfRun(*viewer, log);
    ASSERT_GT(frames.size(), 100u);
    EXPECT_EQ(countOfKind(frames, "retrace"), static_cast<long>(frames.size()))
        << "every frame's time should come from Xwayland's retrace";
}

}  // namespace
