// The real viewer started where no display can be reached, where a compositor takes the connection
// and never answers, or where the display cannot show its pixels: it must say why on one line of
// its error output and end with exit code 1 at once, never fall back to drawing where nobody sees
// it; only another window system that answers may take over.
#include "child_process.h"
#include "frames.h"
#include "viewer_launch.h"
#include "x11_session.h"
#include "x_server.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    EXPECT_LT(message.size(), 400u) << "values echoed whole";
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
                              {"wayland: ", "x11: ", ":65000"}},
                    NoDisplay{"UnknownWindowSystem",
                              {"CONEVIEW_WINDOW_SYSTEM=nonsense"},
                              {"CONEVIEW_WINDOW_SYSTEM names \"nonsense\""}},
                    NoDisplay{"HugeValues",
                              {"CONEVIEW_WINDOW_SYSTEM=" + std::string(100'000, 'w')},
                              {"CONEVIEW_WINDOW_SYSTEM names \"www", "www...\""}},
                    NoDisplay{"HugeDisplayName",
                              {"DISPLAY=:" + std::string(100'000, '7')},
                              {"x11: cannot open the X display \":777"}}),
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

// A socket where a Wayland compositor would be that takes connections and never answers, as a
// stopped or wedged compositor does; its folder goes with it.
class SilentCompositor {
public:
    SilentCompositor()
    {
        std::string pattern =
            (std::filesystem::path(testing::TempDir()) / "silent-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no folder for the socket");
        folder_ = pattern;
        socket_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/wayland-silent";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(socket_.get(), 8) != 0)
            throw std::runtime_error("the silent socket cannot listen");
    }
    ~SilentCompositor() { std::filesystem::remove_all(folder_); }
    SilentCompositor(const SilentCompositor&) = delete;
    SilentCompositor& operator=(const SilentCompositor&) = delete;

    std::vector<std::string> environment() const
    {
        return {"XDG_RUNTIME_DIR=" + folder_, "WAYLAND_DISPLAY=wayland-silent"};
    }

private:
    std::string folder_;
    e2e::FileDescriptor socket_;
};

// Longer than the viewer waits for a compositor's answer, shorter than forever.
constexpr auto givenUpWithin = 8s;

TEST(SilentCompositorTest, WithoutAnXDisplayIsGivenUpOnOneLineAndExitCodeOne)
{
    const SilentCompositor compositor;
    e2e::Pipe errors = e2e::makePipe();
    e2e::ChildProcess viewer(
        {CONEVIEW_BINARY},
        e2e::environmentWith(compositor.environment(), {"DISPLAY", "SDL_VIDEODRIVER"}),
        {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();

    EXPECT_EQ(viewer.waitForExit(givenUpWithin), 1);
    const std::string message = e2e::readUntil(errors.readEnd.get(), 1s);
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_NE(message.find("wayland-silent does not answer within"), std::string::npos) << message;
}

TEST(SilentCompositorTest, WithAnXDisplayTheViewerSaysSoOnceAndGoesOnWithX11)
{
    const SilentCompositor compositor;
    const e2e::Desktop desktop;
    e2e::ErrorOutput errors;
    std::vector<std::string> environment = compositor.environment();
    environment.push_back("SDL_VIDEODRIVER=");  // no window system named: the viewer chooses
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, environment, {{errors.fd(), 2}});
    EXPECT_EQ(
        e2e::nextFrames([&] { return desktop.capture(viewer.window()); }, 3, givenUpWithin).size(),
        3u)
        << "the cone does not turn";
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(givenUpWithin), 0);
    const std::string said = errors.text();
    EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
    EXPECT_NE(said.find("wayland-silent does not answer within"), std::string::npos) << said;
    EXPECT_NE(said.find("x11 is used instead"), std::string::npos) << said;
}

}  // namespace
