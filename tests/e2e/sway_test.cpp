// The real viewer on sway headless while sway changes from outside, through swaymsg, what it
// gives the window: the decoration mode (`border csd` withdraws the server-side mode, `border
// normal` grants it again), the output's scale, and the output itself (taken away, and another
// made). Our bar is found right above the window's inside (its one large black area): the band of
// the bar's height there is light where it is ours, while sway's title bar (which sway keeps
// above a tiled window even in the client-side mode) and borders are dark. Each test ends by
// closing the window as sway's `kill` does: the viewer must end with exit code 0, having said
// nothing on stderr.
#include "frame_log.h"
#include "frames.h"
#include "viewer_launch.h"
#include "wayland_session.h"
#include "wlroots_session.h"

#include "title_bar/frame_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace bar = windowing::title_bar;

// Long enough for a sanitized viewer on a loaded machine to follow a change.
constexpr auto followTime = 20s;

// Whether the pixel is of our bar's light background: sway's title bars and borders are dark.
bool light(std::uint32_t pixel)
{
    return (pixel & 0xFF) >= 0xE0 && ((pixel >> 8) & 0xFF) >= 0xE0 &&
           ((pixel >> 16) & 0xFF) >= 0xE0;
}

// The band of our bar's height at `scale` right above the window's inside (its one large black
// area) on sway's picture; nothing where there is no inside or no room above it.
std::optional<e2e::Image> bandAboveInside(const e2e::Image& screen, int scale)
{
    const std::optional<e2e::Rect> inside = e2e::findInside(screen);
    const int height = bar::barHeight * scale;
    if (!inside || inside->y < height)
        return std::nullopt;
    return e2e::crop(screen, inside->x, inside->y - height, inside->width, height);
}

// Whether our bar shows above the window's inside: the band there is mostly light, as the bar's
// background is but for its title and buttons.
bool showsOurBar(const e2e::Image& screen, int scale)
{
    const std::optional<e2e::Image> band = bandAboveInside(screen, scale);
    return band && std::ranges::count_if(band->pixels, light) * 10L >
                       static_cast<long>(band->pixels.size()) * 8;
}

// Whether the band above the inside holds detail finer than two device pixels: some 2×2 block of
// it, aligned to the output's even pixels, is not one colour. A bar drawn at scale 1 and enlarged
// by the compositor's nearest filter has none.
bool drawnAtDevicePixels(const e2e::Image& screen)
{
    const std::optional<e2e::Rect> inside = e2e::findInside(screen);
    const std::optional<e2e::Image> band = bandAboveInside(screen, 2);
    if (!inside || !band)
        return false;
    int detailed = 0;
    for (int y = inside->y % 2; y + 1 < band->height; y += 2) {
        for (int x = inside->x % 2; x + 1 < band->width; x += 2) {
            const std::uint32_t corner = e2e::pixelAt(*band, x, y);
            detailed += e2e::pixelAt(*band, x + 1, y) != corner ||
                        e2e::pixelAt(*band, x, y + 1) != corner ||
                        e2e::pixelAt(*band, x + 1, y + 1) != corner;
        }
    }
    return detailed > 50;
}

// The scale the viewer last gave a buffer of our bar's, from its protocol log; nothing before it
// has.
std::optional<int> lastBufferScale(const std::string& log)
{
    const std::string call = "set_buffer_scale(";
    const std::size_t at = log.rfind(call);
    if (at == std::string::npos)
        return std::nullopt;
    return std::atoi(log.c_str() + at + call.size());
}

// Frames per second over the last second of the frame log.
double recentFrameRate(const e2e::FrameLog& log)
{
    const std::int64_t now = e2e::monotonicNs();
    return e2e::framesPerSecond(e2e::framesBetween(log.read(), now - 1'000'000'000, now));
}

class SwayTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!e2e::testUser())
            GTEST_SKIP() << "sway refuses root, and only root can run it as the user "
                         << e2e::testUserName << ", which it makes when missing";
    }

    void TearDown() override
    {
        if (HasFailure() && sway) {
            std::filesystem::create_directories("e2e-failures");
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            std::string name = std::string(test->test_suite_name()) + "." + test->name();
            std::ranges::replace(name, '/', '.');
            if (const std::optional<e2e::Image> screen = sway->screen())
                writePng("e2e-failures/" + name + ".png", *screen);
            std::cerr << "The viewer said:\n" << said();
        }
    }

    // Starts the viewer on `sway`, its stderr to `errors`, with `environment` added.
    void startViewer(const std::vector<std::string>& environment = {})
    {
        viewer = std::make_unique<e2e::WlrootsViewer>(*sway, CONEVIEW_BINARY, environment,
                                                      std::vector{std::pair{errors.fd(), 2}});
    }

    // Gives sway the command, which must succeed.
    void command(const std::string& command) const
    {
        ASSERT_TRUE(sway->command(command)) << "sway refused: " << command;
    }
    // Gives sway the command for the viewer's window.
    void commandWindow(const std::string& command) const
    {
        this->command("[app_id=coneview] " + command);
    }

    // Waits until sway's picture, or that of the output named, satisfies `holds`.
    bool screenComes(const std::function<bool(const e2e::Image&)>& holds,
                     const std::string& output = {}) const
    {
        return e2e::waitUntil(
            [&] {
                const std::optional<e2e::Image> screen = sway->screen(output);
                return screen && holds(*screen);
            },
            followTime);
    }

    // Expects the cone to show in the window's inside and to turn there: three new pictures in a
    // row, each with the cone.
    void expectTurningCone() const
    {
        const e2e::Capture inside = [&]() -> std::optional<e2e::Image> {
            const std::optional<e2e::Image> screen = sway->screen();
            const std::optional<e2e::Rect> area = screen ? e2e::findInside(*screen) : std::nullopt;
            if (!area)
                return std::nullopt;
            return e2e::crop(*screen, area->x, area->y, area->width, area->height);
        };
        const std::vector<e2e::Image> frames = e2e::nextFrames(inside, 3, followTime);
        ASSERT_EQ(frames.size(), 3U) << "the cone does not turn";
        for (const e2e::Image& frame : frames)
            EXPECT_TRUE(e2e::showsConeInMiddle(frame)) << "a frame without the cone";
    }

    // Closes the window as sway's kill does, and expects the viewer to end with exit code 0.
    void expectClosesCleanly()
    {
        commandWindow("kill");
        EXPECT_EQ(viewer->process().waitForExit(followTime), std::optional(0));
    }

    // What the viewer said on stderr, but for its protocol log's lines (which start with a time
    // in brackets).
    std::string said() const
    {
        std::istringstream written(errors.text());
        std::string said;
        for (std::string line; std::getline(written, line);)
            if (!line.starts_with("["))
                said += line + "\n";
        return said;
    }

    std::unique_ptr<e2e::Sway> outer;  // where sway is nested, the one whose outputs are windows
    std::unique_ptr<e2e::Sway> sway;   // the viewer's
    e2e::ErrorOutput errors;
    std::unique_ptr<e2e::WlrootsViewer> viewer;
};

TEST_F(SwayTest, OurBarShowsWhileTheServerSideModeIsWithdrawnAndGoesWhenItIsGrantedAgain)
{
    sway = std::make_unique<e2e::Sway>();
    startViewer();
    ASSERT_TRUE(screenComes([](const e2e::Image& screen) {
        return e2e::findInside(screen) && !showsOurBar(screen, 1);
    })) << "a bar of ours in the server-side mode";

    commandWindow("border csd");
    EXPECT_TRUE(screenComes([](const e2e::Image& screen) { return showsOurBar(screen, 1); }))
        << "no bar of ours once the server-side mode is withdrawn";
    expectTurningCone();

    commandWindow("border normal");
    EXPECT_TRUE(screenComes([](const e2e::Image& screen) {
        return e2e::findInside(screen) && !showsOurBar(screen, 1);
    })) << "our bar stays once the server-side mode is granted again";
    expectTurningCone();
    expectClosesCleanly();
    EXPECT_EQ(errors.text(), "");
}

// Where sway puts the window, with the commands that put it there, our bar shown: tiled, sway
// gives it a new size at a new scale; floating, only the output's scale changes, which the
// window hears from the output alone. A floating window keeps its position in logical pixels,
// so it is put in the corner, where it still shows whole at scale 2.
struct Placement {
    const char* name;
    std::vector<std::string> commands;
};

void PrintTo(const Placement& placement, std::ostream* out)
{
    *out << placement.name;
}

class SwayScaleTest : public SwayTest, public testing::WithParamInterface<Placement> {};

// sway's nearest filter is asked for, so that a bar drawn at scale 1 and enlarged shows as such.
TEST_P(SwayScaleTest, OurBarIsDrawnAgainAtTheOutputsNewScale)
{
    sway = std::make_unique<e2e::Sway>(
        std::vector<std::string>{"output HEADLESS-1 resolution 2560x1440"});
    startViewer();
    for (const std::string& placing : GetParam().commands)
        commandWindow(placing);
    ASSERT_TRUE(screenComes([](const e2e::Image& screen) { return showsOurBar(screen, 1); }))
        << "no bar of ours in the client-side mode";

    command("output HEADLESS-1 scale 2 scale_filter nearest");
    EXPECT_TRUE(screenComes([](const e2e::Image& screen) {
        return showsOurBar(screen, 2) && drawnAtDevicePixels(screen);
    })) << "our bar is not drawn at the output's scale of 2";
    expectTurningCone();
    expectClosesCleanly();
    EXPECT_EQ(errors.text(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Placements, SwayScaleTest,
    testing::Values(Placement{"Tiled", {"border csd"}},
                    Placement{"Floating", {"floating enable", "move position 0 0", "border csd"}}),
    [](const testing::TestParamInfo<Placement>& info) { return info.param.name; });

// The decoration mode in which the output goes: sway's title bar, or ours.
struct Decorations {
    const char* name;
    const char* border;  // sway's border command
    bool ours;
};

void PrintTo(const Decorations& decorations, std::ostream* out)
{
    *out << decorations.name;
}

class SwayOutputTest : public SwayTest, public testing::WithParamInterface<Decorations> {};

// Two outputs side by side, as a desk with two monitors has them: HEADLESS-1 at scale 1 and 60 Hz,
// HEADLESS-2 right of it at scale 2 and 30 Hz, filtered by the nearest pixel. The floating window
// with our bar goes from the first onto the second, onto both (entering the first last), wholly
// onto the second again (leaving the first) and back onto the first. Our bar must
// be drawn at the highest scale of the outputs the window is on (the scale its buffers are given,
// and on the second output detail finer than its two device pixels), and the viewer paced at the
// rate of the output it is wholly on.
TEST_F(SwayTest, OurBarFollowsTheHighestScaleOfTheOutputsTheWindowIsOnAndPacingItsOutput)
{
    sway = std::make_unique<e2e::Sway>(
        std::vector<std::string>{"output HEADLESS-1 mode --custom 1280x800@60Hz position 0 0"});
    const e2e::FrameLog frames;
    startViewer({"WAYLAND_DEBUG=1", frames.option()});
    command("create_output");
    command("output HEADLESS-2 mode --custom 2560x1600@30Hz position 1280 0 scale 2 "
            "scale_filter nearest");
    commandWindow("floating enable");
    commandWindow("border csd");

    struct Step {
        const char* where;
        int x;  // of the window, logical
        int scale;
        std::optional<double> hertz;  // of the output it is wholly on
    };
    const std::vector<Step> steps = {
        {"on the first output", 100, 1, 60.0},      {"on the second output", 1400, 2, 30.0},
        {"straddling both", 1000, 2, std::nullopt}, {"back on the second output", 1400, 2, 30.0},
        {"back on the first output", 100, 1, 60.0},
    };
    for (const Step& step : steps) {
        commandWindow("move absolute position " + std::to_string(step.x) + " 100");
        EXPECT_TRUE(e2e::waitUntil([&] { return lastBufferScale(errors.text()) == step.scale; },
                                   followTime))
            << "our bar is not drawn at scale " << step.scale << " " << step.where;
        if (step.scale == 2) {
            EXPECT_TRUE(screenComes(drawnAtDevicePixels, "HEADLESS-2"))
                << "our bar is enlarged on the second output " << step.where;
        }
        if (step.hertz) {
            EXPECT_TRUE(e2e::waitUntil(
                [&] { return std::abs(recentFrameRate(frames) - *step.hertz) < *step.hertz / 8; },
                followTime))
                << "not paced at " << *step.hertz << " Hz " << step.where << ": "
                << recentFrameRate(frames) << " frames a second";
        }
    }
    expectClosesCleanly();
    EXPECT_EQ(said(), "");
}

// sway's headless outputs cannot be disabled, so the viewer's sway is nested in another, where its
// one output is a window; closing that window takes the output away. The viewer's protocol log
// says when it has heard of the removal; a new output then takes the window.
TEST_P(SwayOutputTest, TheViewerOutlivesItsOutputAndShowsOnTheNextOne)
{
    outer = std::make_unique<e2e::Sway>();
    sway = std::make_unique<e2e::Sway>(std::vector<std::string>{}, outer->nestedBackend());
    startViewer({"WAYLAND_DEBUG=1"});
    commandWindow(std::string("border ") + GetParam().border);
    const auto showsTheWindow = [ours = GetParam().ours](const e2e::Image& screen) {
        return showsOurBar(screen, 1) == ours && e2e::showsConeInMiddle(screen);
    };
    ASSERT_TRUE(screenComes(showsTheWindow)) << "not the window in the mode asked for";

    ASSERT_TRUE(outer->command("[app_id=wlroots] kill")) << "the nested output was not closed";
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return errors.text().find(".global_remove(") != std::string::npos; }, followTime))
        << "the viewer did not hear of its output's removal";
    EXPECT_FALSE(viewer->process().waitForExit(0ms).has_value())
        << "the viewer ended with its output";

    command("create_output");
    EXPECT_TRUE(screenComes(showsTheWindow)) << "the viewer does not show on the new output";
    expectTurningCone();
    expectClosesCleanly();
    EXPECT_EQ(said(), "");
}

INSTANTIATE_TEST_SUITE_P(Decorations, SwayOutputTest,
                         testing::Values(Decorations{"SwaysTitleBar", "normal", false},
                                         Decorations{"OurTitleBar", "csd", true}),
                         [](const testing::TestParamInfo<Decorations>& info) {
                             return info.param.name;
                         });

}  // namespace
