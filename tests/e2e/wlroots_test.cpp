// The real viewer as a Wayland client of the wlroots compositors, headless: sway, tiling, which
// draws the title bars itself (the viewer asks for that, is granted it and draws none of its own,
// as its protocol log shows), and cage, a kiosk that answers the decoration request with "client
// side" and maximises the window over the output (the viewer must still get a window, under a
// title bar of its own).
// Each compositor starts the viewer itself, as the user it runs as (wlroots_session.h), from a
// copy in its runtime folder. `grim` takes the output's picture. The cone must show in the middle
// of the output and keep turning, with nothing on the viewer's stderr.
#include "wlroots_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace {

using namespace std::chrono_literals;

struct Compositor {
    const char* name;
    bool drawsTitleBars;  // grants xdg-decoration's server-side mode
    // The compositor's command, which starts `viewer` (a shell command) as its client; the runtime
    // folder takes any configuration.
    std::function<std::vector<std::string>(const e2e::RuntimeFolder&, const std::string& viewer)>
        command;
};

void PrintTo(const Compositor& compositor, std::ostream* out)
{
    *out << compositor.name;
}

// sway starting the viewer from its configuration.
std::vector<std::string> sway(const e2e::RuntimeFolder& runtime, const std::string& viewer)
{
    return e2e::swayCommand(runtime, {"exec " + viewer});
}

// cage with its default options, the viewer its one client.
std::vector<std::string> cage(const e2e::RuntimeFolder&, const std::string& viewer)
{
    return {"cage", "--", "sh", "-c", viewer};
}

class WlrootsTest : public testing::TestWithParam<Compositor> {};

TEST_P(WlrootsTest, ShowsTheTurningConeInTheMiddleOfTheOutputWithNothingOnStderr)
{
    const std::optional<e2e::TestUser> user = e2e::testUser();
    if (!user)
        GTEST_SKIP() << "the compositors refuse root, and only root can run them as the user "
                     << e2e::testUserName << ", which it makes when missing";
    std::filesystem::path errors;
    // The viewer runs as the user, started by the compositor from a copy in its runtime folder.
    // Where the compositor draws the title bars, the viewer logs its protocol on stderr too.
    const e2e::WlrootsCompositor compositor(*user, [&](const e2e::RuntimeFolder& runtime) {
        errors = runtime.path() / "viewer-errors";
        const std::string viewer =
            std::string("exec ") + (GetParam().drawsTitleBars ? "env WAYLAND_DEBUG=1 " : "") + "'" +
            runtime.copyIn(CONEVIEW_BINARY).string() + "' 2>'" + errors.string() + "'";
        return GetParam().command(runtime, viewer);
    });

    // A headless start takes seconds here.
    std::optional<e2e::Image> first;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            first = compositor.screen();
            return first && e2e::showsConeInMiddle(*first);
        },
        20s))
        << "no cone on the output";
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const std::optional<e2e::Image> next = compositor.screen();
            return next && *next != *first && e2e::showsConeInMiddle(*next);
        },
        5s))
        << "the cone does not turn";
    // The protocol log's lines start with a time in brackets; nothing else may be said.
    std::ifstream written(errors);
    std::string said;
    bool asked = false;
    bool granted = false;
    int subsurfaces = 0;
    std::string decorationLines;  // for the messages
    for (std::string line; std::getline(written, line);) {
        if (!line.starts_with("[")) {
            said += line + "\n";
            continue;
        }
        const bool decoration = line.find("zxdg_toplevel_decoration_v1@") != std::string::npos;
        const bool request = line.find(" -> ") != std::string::npos;
        asked |= decoration && request && line.find(".set_mode(2)") != std::string::npos;
        granted |= decoration && !request && line.find(".configure(2)") != std::string::npos;
        subsurfaces += line.find(".get_subsurface(") != std::string::npos;
        if (decoration)
            decorationLines += line + "\n";
    }
    EXPECT_EQ(said, "");
    if (GetParam().drawsTitleBars) {
        EXPECT_TRUE(asked) << "the viewer did not ask for server-side decorations:\n"
                           << decorationLines;
        EXPECT_TRUE(granted) << "the compositor did not grant server-side decorations:\n"
                             << decorationLines;
        // The picture's is the one subsurface, beside none for a title bar.
        EXPECT_EQ(subsurfaces, 1) << "the viewer made a title bar of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(Compositors, WlrootsTest,
                         testing::Values(Compositor{"Sway", true, sway},
                                         Compositor{"Cage", false, cage}),
                         [](const testing::TestParamInfo<Compositor>& info) {
                             return info.param.name;
                         });

}  // namespace
