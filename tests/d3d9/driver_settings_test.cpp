// The driver's settings as read from a table of environment values: what each value turns on, and
// that a value that cannot be honoured is reported rather than silently ignored.
#include "driver_settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

struct Parsed {
    d3d9::DriverSettings settings;
    std::vector<std::string> problems;
};

Parsed parse(const std::map<std::string, std::string>& environment)
{
    Parsed parsed;
    parsed.settings = d3d9::DriverSettings::parse(
        [&](const char* name) {
            const auto found = environment.find(name);
            return found == environment.end() ? nullptr : found->second.c_str();
        },
        parsed.problems);
    return parsed;
}

TEST(DriverSettings, ValuesTurnOnWhatTheyNameAndOthersAreReported)
{
    struct Case {
        std::map<std::string, std::string> environment;
        bool immediate;
        std::size_t problems;
    };
    const std::vector<Case> cases = {
        {{}, false, 0},
        {{{"CONEVIEW_PRESENT_INTERVAL", "immediate"}}, true, 0},
        {{{"CONEVIEW_PRESENT_INTERVAL", "default"}}, false, 0},
        {{{"CONEVIEW_PRESENT_INTERVAL", ""}}, false, 0},
        {{{"CONEVIEW_PRESENT_INTERVAL", "Immediate"}}, false, 1},
    };
    for (const Case& c : cases) {
        const Parsed parsed = parse(c.environment);
        const std::string name = testing::PrintToString(c.environment);
        EXPECT_EQ(parsed.settings.forceImmediate, c.immediate) << name;
        EXPECT_EQ(parsed.problems.size(), c.problems) << name;
    }
}

TEST(DriverSettings, TheFrameLogOpensForAppendingOrIsReported)
{
    const std::filesystem::path folder = testing::TempDir();
    const std::string log = (folder / "coneview-frames.log").string();
    std::remove(log.c_str());
    const Parsed opened = parse({{"CONEVIEW_FRAME_LOG", log}});
    ASSERT_TRUE(opened.settings.frameLog);
    EXPECT_TRUE(opened.problems.empty());
    // Each frame shown reaches the file as it is logged, with the steps before it and no flush
    // asked, so that no way of ending the process loses the last frames.
    opened.settings.logFrame({present::FrameEvent::Kind::began, 3});
    opened.settings.logFrame({present::FrameEvent::Kind::submitted, 9});
    opened.settings.logFrame({present::FrameEvent::Kind::sent, 12});
    opened.settings.logFrame({present::FrameEvent::Kind::shown, 34, 5});
    opened.settings.logFrame({present::FrameEvent::Kind::discarded, 67});
    std::ifstream written(log);
    const std::string lines((std::istreambuf_iterator<char>(written)), {});
    EXPECT_EQ(lines, "3 began\n9 submitted\n12 sent\n34 shown 5\n67 discarded\n");
    std::remove(log.c_str());

    const Parsed refused =
        parse({{"CONEVIEW_FRAME_LOG", (folder / "no/such/folder/log").string()}});
    EXPECT_FALSE(refused.settings.frameLog);
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_NE(refused.problems[0].find("CONEVIEW_FRAME_LOG"), std::string::npos);
}

}  // namespace
