// End-to-end pacing of the real viewer on X11, read from its frame log over several seconds: on an
// X server with the Present extension the display's retraces pace the frames, one frame each
// retrace; where the viewer cannot use its own presentation the clock does, at 60 Hz when the mode
// does not say. (Xwayland's Present pacing the viewer is tested with the Wayland desktop.) These
// are acceptance figures, so each is measured over a long window and allowed the stated tolerance.
#include "frame_log.h"
#include "viewer_launch.h"
#include "x11_session.h"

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
    EXPECT_EQ(e2e::countOfKind(frames, "shown"), static_cast<long>(frames.size()))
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
    EXPECT_EQ(e2e::countOfKind(frames, "sent"), static_cast<long>(frames.size()));
    EXPECT_NEAR(e2e::framesPerSecond(frames), 60, 0.3);
}

}  // namespace
