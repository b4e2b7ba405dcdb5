// The real viewer under abuse in a private X session. A storm: a thousand key presses (commands and
// other keys, some held long enough to auto-repeat), a hundred resizes from 1 × 1 to past the
// screen, twenty minimise and restore cycles; the viewer must answer the window manager's ping
// throughout, show the cone afterwards, and end with code 0 and no sanitizer report when closed.
// And the X server dying under it: a message and a non-zero exit within a second, no hang, no
// crash. Run with the binary of the build it is in, so the sanitizer build storms the sanitized
// one.
#include "frames.h"
#include "viewer_launch.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;
using e2e::ErrorOutput;
using e2e::hasSanitizerReport;
using e2e::Image;

constexpr int keyPresses = 1000;
constexpr int heldEvery = 100;    // one press in this many holds a key for auto-repeat
constexpr auto holdTime = 800ms;  // past the server's 660 ms repeat delay: a few repeats
constexpr int resizes = 100;
constexpr int minimiseCycles = 20;
using e2e::answerTime;
constexpr auto resizeGap = 30ms;  // between resizes, so that the viewer sees most of them

// A key the storm presses; a camera key names the key that undoes it.
struct StormKey {
    const char* name;
    const char* opposite = nullptr;
};

constexpr std::array<StormKey, 31> stormKeys = {{
    {"Prior", "Next"},
    {"Next", "Prior"},
    {"Left", "Right"},
    {"Right", "Left"},
    {"Up", "Down"},
    {"Down", "Up"},
    {"F1"},
    {"F2"},
    {"F3"},
    {"F4"},
    {"F5"},
    {"F6"},
    {"F7"},
    {"F8"},
    {"F9"},
    {"F10"},
    {"F11"},
    {"F12"},
    {"a"},
    {"z"},
    {"1"},
    {"space"},
    {"Return"},
    {"Escape"},
    {"Tab"},
    {"BackSpace"},
    {"Home"},
    {"Delete"},
    {"Shift_L"},
    {"Control_L"},
    {"Alt_L"},
}};
constexpr std::size_t cameraKeyCount = 6;  // the first ones

// Inside sizes for the resize storm: every tenth one of these, the others anything up to a bit
// more than the 1280 × 1024 screen.
constexpr std::array<std::pair<int, int>, 5> oddSizes = {
    {{1, 1}, {2000, 1600}, {1, 900}, {1600, 1}, {4000, 3000}}};

// Starts the viewer with its error output going to `errors`.
std::unique_ptr<e2e::Viewer> startViewer(const e2e::Desktop& desktop, const ErrorOutput& errors)
{
    const std::vector<std::pair<int, int>> errorsToFile = {{errors.fd(), 2}};
    return std::make_unique<e2e::Viewer>(desktop, CONEVIEW_BINARY, std::vector<std::string>{},
                                         errorsToFile);
}

class StormTest : public testing::Test {
protected:
    void SetUp() override { viewer = startViewer(desktop, errors); }

    e2e::WindowId window() const { return viewer->window(); }

    bool answers() const { return desktop.answersPing(window(), answerTime); }

    // Presses the storm's keys, counting the camera keys; returns how many presses each got.
    std::map<std::string, int> keyStorm()
    {
        std::uniform_int_distribution<std::size_t> anyKey(0, stormKeys.size() - 1);
        std::uniform_int_distribution<std::size_t> otherKey(cameraKeyCount, stormKeys.size() - 1);
        std::map<std::string, int> presses;
        for (int i = 1; i <= keyPresses; ++i) {
            const bool held =
                i % heldEvery == 0;  // never a camera key, whose repeats cannot be counted
            const StormKey& key = stormKeys[held ? otherKey(random) : anyKey(random)];
            desktop.pressKey(window(), key.name, held ? holdTime : 0ms);
            ++presses[key.name];
            if (i % 100 == 0) {
                EXPECT_TRUE(answers()) << "no answer after " << i << " keys";
            }
        }
        return presses;
    }

    // Presses the opposite camera keys until every camera move is undone.
    void returnCamera(const std::map<std::string, int>& presses)
    {
        for (std::size_t k = 0; k < cameraKeyCount; ++k) {
            const auto count = [&](const char* name) {
                return presses.contains(name) ? presses.at(name) : 0;
            };
            for (int n = count(stormKeys[k].name) - count(stormKeys[k].opposite); n > 0; --n)
                desktop.pressKey(window(), stormKeys[k].opposite);
        }
    }

    void resizeStorm()
    {
        std::uniform_int_distribution<int> width(1, 1400);
        std::uniform_int_distribution<int> height(1, 1100);
        for (int i = 0; i < resizes; ++i) {
            const auto [w, h] = i % 10 == 0 ? oddSizes[i / 10 % oddSizes.size()]
                                            : std::pair{width(random), height(random)};
            desktop.resize(window(), w, h);
            std::this_thread::sleep_for(resizeGap);
            if (i % 10 == 9) {
                EXPECT_TRUE(answers())
                    << "no answer after " << i + 1 << " resizes, the last " << w << " x " << h;
            }
        }
    }

    void minimiseStorm()
    {
        for (int i = 1; i <= minimiseCycles; ++i) {
            desktop.minimise(window());
            ASSERT_TRUE(e2e::waitUntil([&] { return !desktop.isViewable(window()); }, answerTime))
                << "cycle " << i;
            desktop.activate(window());
            ASSERT_TRUE(e2e::waitUntil([&] { return desktop.isViewable(window()); }, answerTime))
                << "cycle " << i;
            EXPECT_TRUE(answers()) << "no answer after " << i << " minimise cycles";
        }
    }

    void resizeTo(int width, int height)
    {
        desktop.resize(window(), width, height);
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                const e2e::Rect client = desktop.clientRect(window());
                return client.width == width && client.height == height;
            },
            answerTime));
    }

    bool eventuallyShowsCone() const
    {
        return e2e::eventually([&] { return desktop.capture(window()); }, e2e::showsConeInMiddle,
                               answerTime);
    }

    e2e::Desktop desktop;
    ErrorOutput errors;
    std::unique_ptr<e2e::Viewer> viewer;
    std::mt19937 random{20240611};  // fixed, so that a failing storm can be replayed
};

TEST_F(StormTest, SurvivesKeysResizesAndMinimisingThenShowsTheConeAndClosesCleanly)
{
    const auto start = std::chrono::steady_clock::now();
    returnCamera(keyStorm());
    resizeStorm();
    ASSERT_NO_FATAL_FAILURE(minimiseStorm());
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ASSERT_NO_FATAL_FAILURE(resizeTo(784, 561));
    desktop.pressKey(window(), "F4");  // back to the start-up look: flat shading, depth test on
    desktop.pressKey(window(), "F6");
    EXPECT_TRUE(eventuallyShowsCone());
    EXPECT_TRUE(answers());

    RecordProperty("key_presses", keyPresses);
    RecordProperty("resizes", resizes);
    RecordProperty("minimise_cycles", minimiseCycles);
    RecordProperty("storm_seconds", static_cast<int>(seconds));
    std::cout << keyPresses << " key presses (" << keyPresses / heldEvery << " held), " << resizes
              << " resizes, " << minimiseCycles << " minimise cycles in " << seconds << " s\n";

    desktop.close(window());
    EXPECT_EQ(viewer->process().waitForExit(e2e::exitTime), 0);
    const std::string reported = errors.text();
    EXPECT_FALSE(hasSanitizerReport(reported)) << reported;
}

// How the X server goes away.
struct ServerEnd {
    const char* name;
    int signal;
};

void PrintTo(const ServerEnd& end, std::ostream* out)
{
    *out << end.name;
}

class ServerGoneTest : public testing::TestWithParam<ServerEnd> {};

TEST_P(ServerGoneTest, ViewerSaysSoAndExitsWithAnErrorCodeWithinASecond)
{
    e2e::Desktop desktop;
    ErrorOutput errors;
    const std::unique_ptr<e2e::Viewer> viewer = startViewer(desktop, errors);
    desktop.killServer(GetParam().signal);

    const std::optional<int> code = viewer->process().waitForExit(e2e::exitTime);
    ASSERT_TRUE(code.has_value()) << "still running after the X server went; it said: "
                                  << errors.text();
    EXPECT_FALSE(viewer->process().endedBySignal()) << "ended by signal " << *code - 128;
    EXPECT_NE(*code, 0);
    const std::string message = errors.text();
    EXPECT_NE(message, "") << "nothing on its error output";
    EXPECT_FALSE(hasSanitizerReport(message)) << message;
}

INSTANTIATE_TEST_SUITE_P(Ends, ServerGoneTest,
                         testing::Values(ServerEnd{"Crash", SIGKILL},
                                         ServerEnd{"Shutdown", SIGTERM}),
                         [](const testing::TestParamInfo<ServerEnd>& info) {
                             return info.param.name;
                         });

}  // namespace
