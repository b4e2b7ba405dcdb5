// The real viewer on a compositor slower than its refresh (mutter held to part of a core): each
// commit waits for the last frame's callback, so the compositor shows every frame committed
// rather than dropping those that came too soon. Mutter's presentation feedback says which frames
// it showed and counts its own frames.
#include "frame_log.h"
#include "slow_compositor.h"
#include "viewer_launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <ranges>
#include <span>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(SlowCompositorTest, CommitsNoMoreFramesThanTheCompositorShows)
{
    if (const std::optional<std::string> why = e2e::SlowMutter::unavailable())
        GTEST_SKIP() << "no slow compositor to test against: " << *why;
    const e2e::SlowMutter mutter(0.4);
    const e2e::FrameLog log;
    const e2e::ErrorOutput errors;
    std::vector<std::string> environment = mutter.clientEnvironment();
    // Not leak-checked, as on any Wayland compositor (see wayland_viewer_test.cpp).
    environment.insert(environment.end(),
                       {log.option(), "CONEVIEW_WINDOW_SYSTEM=", "ASAN_OPTIONS=detect_leaks=0"});
    const auto viewer =
        e2e::launchViewer(CONEVIEW_BINARY, e2e::environmentWith(environment, {"DISPLAY"}),
                          {{errors.fd(), 2}}, [&](std::string& seen) {
                              seen = "no frame shown";
                              return e2e::countOfKind(log.read(), "shown") > 0;
                          });
    std::this_thread::sleep_for(2s);  // past the start, while mutter settles
    const std::size_t before = log.read().size();
    std::this_thread::sleep_for(6s);
    const std::vector<e2e::LoggedFrame> all = log.read();
    viewer->signal(SIGTERM);
    EXPECT_EQ(viewer->waitForExit(e2e::exitTime), 0);
    EXPECT_EQ(errors.text(), "");

    // Between the first and the last frame mutter showed in the stretch measured: the commits
    // against mutter's frames.
    const std::span measured = std::span(all).subspan(before);
    const auto first = std::ranges::find(measured, "shown", &e2e::LoggedFrame::kind);
    const auto last =
        std::ranges::find(measured | std::views::reverse, "shown", &e2e::LoggedFrame::kind);
    ASSERT_NE(first, measured.end()) << "mutter showed no frame while measured";
    const auto commits = static_cast<double>(last.base() - first - 1);
    const auto shown = static_cast<double>(last->msc - first->msc);
    RecordProperty("commits", std::to_string(commits));
    RecordProperty("mutter_frames", std::to_string(shown));
    EXPECT_GT(shown, 20) << "mutter hardly repainted";
    EXPECT_LE(commits, shown * 1.05) << "commits against mutter's frames";
}

}  // namespace
