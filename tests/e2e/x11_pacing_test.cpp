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
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::LoggedFrame;

// Long enough for a rate within 0.3 frames a second to mean something.
constexpr auto measured = 5s;
// What the viewer does at start (the first frames, the window manager's placement) is left out.
constexpr auto settling = 1s;

// The time the processes' threads have spent ready to run but waiting for a CPU, from the
// kernel's scheduler statistics (the second field of each thread's schedstat), in nanoseconds.
std::int64_t waitedForACpu(const std::vector<pid_t>& processes)
{
    std::int64_t waited = 0;
    for (const pid_t pid : processes) {
        std::error_code gone;  // a process or thread that has ended counts for nothing
        const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
        for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
            std::ifstream file(task.path() / "schedstat");
            std::int64_t running = 0;
            std::int64_t waiting = 0;
            if (file >> running >> waiting)
                waited += waiting;
        }
    }
    return waited;
}

// A frame the display showed, with the time the viewer submitted it.
struct ShownFrame {
    std::int64_t submitted = 0;
    std::int64_t shown = 0;  // the server's time of the retrace
    std::uint64_t msc = 0;
};

// The frames shown at a retrace from `from` to `to`, each with its submission: a frame's lines
// are written together as it is shown, its submission before its retrace.
std::vector<ShownFrame> shownFrames(const std::vector<LoggedFrame>& steps, std::int64_t from,
                                    std::int64_t to)
{
    std::vector<ShownFrame> frames;
    std::int64_t submitted = 0;
    for (const LoggedFrame& step : steps) {
        if (step.kind == "submitted")
            submitted = step.nanoseconds;
        else if (step.kind == "shown" && from <= step.nanoseconds && step.nanoseconds <= to)
            frames.push_back({submitted, step.nanoseconds, step.msc});
    }
    return frames;
}

// On an X server with Present, each frame is shown at a retrace of its own, and a frame submitted
// in time for the retrace after the frame before is shown at that retrace; the server's retraces
// come sixty times a second. A retrace passed over is the viewer not keeping up, or the server
// taking a frame late; on a loaded machine that is the scheduler's doing. So such retraces may be
// one in a hundred frames, and more only as far as the time the viewer and the server (for frames
// submitted in time, the server alone) waited for a CPU meanwhile accounts for: each two
// milliseconds waited excuse one, as a wait that long may carry a frame past its deadline when
// the margin kept before it is narrow. An idle machine waits next to nothing, and then the test
// is as strict as its one in a hundred.
TEST(X11PacingTest, PresentShowsOneFrameAtEachRetraceAtSixtyAFrameSecond)
{
    const e2e::Desktop desktop;
    const e2e::FrameLog log;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {log.option()});
    std::this_thread::sleep_for(settling);
    const std::int64_t from = e2e::monotonicNs();
    const std::int64_t viewerBefore = waitedForACpu({viewer.process().pid()});
    const std::int64_t serverBefore = waitedForACpu({desktop.serverPid()});
    std::this_thread::sleep_for(measured);
    const std::int64_t serverWaited = waitedForACpu({desktop.serverPid()}) - serverBefore;
    const std::int64_t waited =
        waitedForACpu({viewer.process().pid()}) - viewerBefore + serverWaited;
    const std::int64_t to = e2e::monotonicNs();
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(e2e::exitTime), 0);

    const std::vector<LoggedFrame> shown = e2e::framesBetween(log.read(), from, to);
    const std::vector<ShownFrame> frames = shownFrames(log.readSteps(), from, to);
    // Enough frames for one in a hundred to mean something; whether there were as many as there
    // were retraces is judged below.
    ASSERT_GT(frames.size(), 100u);
    EXPECT_EQ(std::ssize(frames), std::ssize(shown))
        << "every frame's time should come from the server's retrace";

    // The server's own retrace clock, from its times (UST) and counts (MSC).
    const double retracesPerSecond =
        static_cast<double>(frames.back().msc - frames.front().msc) /
        (static_cast<double>(frames.back().shown - frames.front().shown) / 1e9);
    EXPECT_NEAR(retracesPerSecond, 60, 0.3);
    const auto period = static_cast<std::int64_t>(1e9 / retracesPerSecond);

    int sameRetrace = 0;
    int inTime = 0;
    int inTimeButLater = 0;
    long skippedLate = 0;  // retraces passed over before frames submitted late
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const ShownFrame& before = frames[i - 1];
        const ShownFrame& frame = frames[i];
        sameRetrace += frame.msc <= before.msc;
        // The server takes a frame for its next retrace until half a period before it (it counts
        // retraces as the nearest multiple of the period); a millisecond is left for the request
        // to reach it.
        if (frame.submitted < before.shown + period / 2 - 1'000'000) {
            ++inTime;
            inTimeButLater += frame.msc > before.msc + 1;
        } else {
            skippedLate += static_cast<long>(frame.msc - before.msc) - 1;
        }
    }
    EXPECT_EQ(sameRetrace, 0) << "frames shown at the retrace of the frame before";
    // Each two milliseconds waited excuse a retrace passed over.
    constexpr std::int64_t waitPerRetrace = 2'000'000;
    EXPECT_LE(inTimeButLater, inTime / 100 + serverWaited / waitPerRetrace)
        << "frames submitted in time for the next retrace but shown later, of " << inTime
        << "; the server waited " << serverWaited / 1'000'000 << " ms for a CPU";
    const std::int64_t excused = waited / waitPerRetrace;
    EXPECT_LE(skippedLate, std::ssize(frames) / 100 + excused)
        << "retraces passed over for frames submitted too late, in " << frames.size()
        << " frames; the viewer and the server waited " << waited / 1'000'000 << " ms for a CPU";
}

// Without the display's sign the clock paces at 60 Hz on absolute slots: never faster, and a slot
// passed over is the viewer not keeping up. As above, slots passed over may be one in a hundred
// frames, and more only as far as the time the viewer and the server waited for a CPU accounts for.
TEST(X11PacingTest, WithoutItsOwnPresentationTheClockPacesAtSixtyFramesASecond)
{
    // Without MIT-SHM plain PutImage requests show the frames, which tell nothing of retraces.
    // Xvfb cannot leave the Present extension out, so this is the road without one.
    const e2e::Desktop desktop({24, {"-extension", "MIT-SHM"}});
    const e2e::FrameLog log;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {log.option()});
    std::this_thread::sleep_for(settling);
    const std::vector<pid_t> processes = {viewer.process().pid(), desktop.serverPid()};
    const std::int64_t from = e2e::monotonicNs();
    const std::int64_t waitedBefore = waitedForACpu(processes);
    std::this_thread::sleep_for(measured);
    const std::int64_t waited = waitedForACpu(processes) - waitedBefore;
    const std::int64_t to = e2e::monotonicNs();
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(e2e::exitTime), 0);
    const std::vector<LoggedFrame> frames = e2e::framesBetween(log.read(), from, to);
    ASSERT_GT(frames.size(), 100u);
    EXPECT_EQ(e2e::countOfKind(frames, "sent"), static_cast<long>(frames.size()));

    const double seconds =
        static_cast<double>(frames.back().nanoseconds - frames.front().nanoseconds) / 1e9;
    EXPECT_LE(e2e::framesPerSecond(frames), 60.3) << "faster than the clock";
    const long slots = std::lround(seconds * 60);
    const long passedOver = slots - (static_cast<long>(frames.size()) - 1);
    const long excused = static_cast<long>(waited / 2'000'000);
    EXPECT_LE(passedOver, std::ssize(frames) / 100 + excused)
        << passedOver << " slots passed over in " << frames.size()
        << " frames; the viewer and the server waited " << waited / 1'000'000 << " ms for a CPU";
}

}  // namespace
