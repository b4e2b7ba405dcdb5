// The real viewer started where no display can be reached, or where the display cannot show its
// pixels: it must say why on one line of its error output and end with exit code 1 at once, never
// fall back to drawing where nobody sees it.
#include "child_process.h"
#include "x_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

struct NoDisplay {
    const char* name;
    std::vector<std::string> environment;   // on top of one without any display variables
    std::vector<std::string> reasons = {};  // what the line must say
};

void PrintTo(const NoDisplay& setting, std::ostream* out)
{
    *out << setting.name;
}

class NoDisplayTest : public testing::TestWithParam<NoDisplay> {};

TEST_P(NoDisplayTest, SaysWhyOnOneLineAndExitsWithCodeOne)
{
    e2e::Pipe errors = e2e::makePipe();
    // Without XDG_RUNTIME_DIR too, as on a machine with no login session (a CI runner, a service).
    const std::vector<std::string> unset = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                            "XDG_RUNTIME_DIR"};
    e2e::ChildProcess viewer({CONEVIEW_BINARY}, e2e::environmentWith(GetParam().environment, unset),
                             {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(1s), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_GT(message.size(), 1u);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_TRUE(message.ends_with('\n')) << message;
    for (const std::string& reason : GetParam().reasons)
        EXPECT_NE(message.find(reason), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, NoDisplayTest,
    testing::Values(NoDisplay{"NothingSet",
                              {},
                              {"wayland: XDG_RUNTIME_DIR is not set", "x11: DISPLAY is not set"}},
                    NoDisplay{"X11DriverChosen", {"SDL_VIDEODRIVER=x11"}},
                    NoDisplay{"NoServerAtTheDisplay", {"DISPLAY=:65000"}},
                    NoDisplay{"NeitherWaylandNorX11Answers",
                              {"WAYLAND_DISPLAY=/nonexistent/wayland-0", "DISPLAY=:65000"},
                              {"wayland: ", "x11: ", ":65000"}}),
    [](const testing::TestParamInfo<NoDisplay>& info) { return info.param.name; });

// A grey-scale visual of an 8-bit screen, which the viewer takes when a setting names it: grey
// levels, no red, green and blue. Our setting, and SDL's, which scripts set for this program when
// it ran on SDL. (Unless told otherwise, the viewer takes the screen's 8-bit TrueColor visual.)
class UndrawableVisual : public testing::TestWithParam<const char*> {};

TEST_P(UndrawableVisual, SaysSoOnOneLineNamingX11AndExitsWithCodeOneBeforeTheFirstFrame)
{
    const e2e::XServer server(640, 480, {8, {}});
    const std::optional<unsigned long> greyScale = server.visualOfClass(1);
    ASSERT_TRUE(greyScale);
    e2e::Pipe errors = e2e::makePipe();
    e2e::ChildProcess viewer(
        {CONEVIEW_BINARY},
        e2e::environmentWith({"DISPLAY=" + server.displayName(), "CONEVIEW_WINDOW_SYSTEM=x11",
                              std::string(GetParam()) + "=" + std::to_string(*greyScale)}),
        {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(2s), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_NE(message.find("a window cannot show pixels on X11: the window's visual is GrayScale "
                           "at depth 8, without red, green and blue channels"),
              std::string::npos)
        << message;
}

INSTANTIATE_TEST_SUITE_P(Settings, UndrawableVisual,
                         testing::Values("CONEVIEW_X11_VISUAL", "SDL_VIDEO_X11_VISUALID"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
