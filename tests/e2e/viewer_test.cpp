// End-to-end tests of the real viewer in a private X session: its window and picture, the keys a
// person presses, what the window manager does to the window (resize, minimise, restore, close),
// and the signals that end it. A failing test leaves a screenshot in e2e-failures/.
#include "frame_log.h"
#include "frames.h"
#include "stalling_link.h"
#include "viewer_launch.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::ColourCounts;
using e2e::countColours;
using e2e::Image;

using e2e::exitTime;
using e2e::showTime;
// Frames enough for keys pressed before them to have been handled: the viewer reads its input
// before drawing each frame.
constexpr int framesAfterKeys = 5;

// Whether more than `count` pixels are lit, or fewer.
auto litMoreThan(int count)
{
    return [count](const Image& image) { return countColours(image).lit() > count; };
}
auto litFewerThan(int count)
{
    return [count](const Image& image) { return countColours(image).lit() < count; };
}

// Each test has a desktop of its own, so that nothing one test leaves on it reaches the next.
class ViewerTest : public testing::Test {
protected:
    void SetUp() override
    {
        desktop = std::make_unique<e2e::Desktop>();
        orphans.emplace();
        viewer = std::make_unique<e2e::Viewer>(*desktop, CONEVIEW_BINARY);
    }

    void TearDown() override
    {
        if (HasFailure() && viewer)
            saveScreenshot();
    }

    Image capture() const
    {
        std::optional<Image> image = desktop->capture(viewer->window());
        if (!image)
            throw std::runtime_error("the viewer's window cannot be read");
        return *image;
    }

    ColourCounts colours() const { return countColours(capture()); }

    void press(const char* key, int times = 1) const
    {
        for (int i = 0; i < times; ++i)
            desktop->pressKey(viewer->window(), key);
    }

    // Tells whether the window's picture comes to satisfy `holds` within the show time.
    bool eventually(const std::function<bool(const Image&)>& holds) const
    {
        return e2e::eventually([&] { return desktop->capture(viewer->window()); }, holds, showTime);
    }

    // The next `count` frames the viewer presents; fewer if it stops drawing.
    std::vector<Image> nextFrames(int count) const
    {
        return e2e::nextFrames([&] { return desktop->capture(viewer->window()); }, count, showTime);
    }

    // Tells whether the picture changes, i.e. the viewer is still drawing.
    bool keepsDrawing() const { return nextFrames(2).size() == 2; }

    bool running() const { return !viewer->process().waitForExit(0ms).has_value(); }

    std::unique_ptr<e2e::Desktop> desktop;
    std::optional<e2e::OrphanWatch>
        orphans;  // from after the desktop's start: what the viewer leaves
    std::unique_ptr<e2e::Viewer> viewer;

private:
    void saveScreenshot() const
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        std::ranges::replace(name, '/', '_');
        std::filesystem::create_directories("e2e-failures");
        if (std::optional<Image> image = desktop->capture(viewer->window()))
            writePng("e2e-failures/" + name + ".png", *image);
    }
};

TEST_F(ViewerTest, ShowsTheConeOnBlackInItsWindowAtTheScreenOrigin)
{
    const e2e::Rect frame = desktop->frameRect(viewer->window());
    EXPECT_EQ(frame.x, 0);
    EXPECT_EQ(frame.y, 0);
    // An 800 × 600 window less the borders and title bar of an overlapped window.
    const e2e::Rect client = desktop->clientRect(viewer->window());
    EXPECT_NEAR(client.width, 784, 16);
    EXPECT_NEAR(client.height, 561, 24);

    const Image image = capture();
    const int right = image.width - 1;
    const int bottom = image.height - 1;
    for (auto [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
        EXPECT_EQ(e2e::pixelAt(image, x, y), 0x000000u) << "corner " << x << "," << y;
    EXPECT_TRUE(e2e::showsConeInMiddle(image));
}

TEST_F(ViewerTest, KeepsTurning)
{
    EXPECT_TRUE(keepsDrawing());
}

TEST_F(ViewerTest, PageUpBringsTheConeCloserAndPageDownTakesItAway)
{
    const int start = colours().lit();
    press("Prior", 5);
    EXPECT_TRUE(eventually(litMoreThan(start * 5 / 4)));
    press("Next", 10);
    EXPECT_TRUE(eventually(litFewerThan(start * 4 / 5)));
}

TEST_F(ViewerTest, F5BlendsTheColoursAndF4MakesEachTriangleOneColourAgain)
{
    // At the back buffer's own size, where nothing is blended in the stretch, the colours shown
    // are the shading's.
    desktop->resize(viewer->window(), 800, 600);
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            const e2e::Rect client = desktop->clientRect(viewer->window());
            return client.width == 800 && client.height == 600;
        },
        showTime));
    // At most a sliver of the cone may be neither pure red nor pure white when shading is flat.
    const auto flat = [](const Image& image) {
        const ColourCounts c = countColours(image);
        return c.lit() > 0 && c.blended <= c.lit() / 50;
    };
    const auto blended = [](const Image& image) {
        const ColourCounts c = countColours(image);
        return c.blended >= c.lit() / 4;
    };
    ASSERT_TRUE(eventually(flat)) << "no frame of the new size";
    const int startLit = colours().lit();

    for (const char* key : {"F1", "F2", "F3", "F6", "F7"})
        press(key);
    const std::vector<Image> after = nextFrames(framesAfterKeys);
    ASSERT_EQ(std::ssize(after), framesAfterKeys) << "the viewer stopped drawing";
    const Image& unchanged = after.back();
    EXPECT_TRUE(flat(unchanged)) << "a key that changes nothing visible changed the shading";
    EXPECT_NEAR(countColours(unchanged).lit(), startLit, startLit / 10)
        << "a key that changes nothing visible moved the cone";

    press("F5");
    EXPECT_TRUE(eventually(blended));
    press("F4");
    EXPECT_TRUE(eventually(flat));
}

TEST_F(ViewerTest, KeepsDrawingTheConeAtOtherWindowSizes)
{
    for (const auto& size : {std::pair{500, 400}, {1000, 700}}) {
        const int width = size.first,
                  height = size.second;  // plain names: lambdas below capture them
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        desktop->resize(viewer->window(), width, height);
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                const e2e::Rect client = desktop->clientRect(viewer->window());
                return client.width == width && client.height == height;
            },
            showTime));
        EXPECT_TRUE(running());
        EXPECT_TRUE(eventually(e2e::showsConeInMiddle));
        EXPECT_TRUE(keepsDrawing());
    }
}

// Another program's window, in a colour the viewer never shows.
constexpr std::uint32_t patchColour = 0x0000FF;

// Whether the picture is a whole frame: the cone, and nothing left of what was on screen before.
bool showsWholeFrame(const Image& image)
{
    return e2e::showsConeInMiddle(image) && std::ranges::count(image.pixels, patchColour) == 0;
}

TEST_F(ViewerTest, ShowsTheWholeFrameAfterBeingCoveredAndUncovered)
{
    {
        const e2e::Rect client = desktop->clientRect(viewer->window());
        const e2e::Patch patch = desktop->showPatch(client, patchColour);
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                const Image screen = desktop->captureScreen(client);
                return std::ranges::count(screen.pixels, patchColour) == std::ssize(screen.pixels);
            },
            showTime))
            << "the other window does not cover the viewer";
    }
    EXPECT_TRUE(eventually(showsWholeFrame));
}

// While the viewer is minimised, another window shows where it was; restored, the viewer must show
// a whole frame over it.
TEST_F(ViewerTest, KeepsDrawingAfterMinimiseAndRestore)
{
    const e2e::Rect client = desktop->clientRect(viewer->window());
    desktop->minimise(viewer->window());
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop->isViewable(viewer->window()); }, showTime));
    const e2e::Patch patch = desktop->showPatch(client, patchColour, true);
    EXPECT_TRUE(desktop->answersPing(viewer->window(), showTime))
        << "minimised, it no longer handles its events";

    desktop->activate(viewer->window());
    ASSERT_TRUE(e2e::waitUntil([&] { return desktop->isViewable(viewer->window()); }, showTime));
    EXPECT_TRUE(eventually(showsWholeFrame));
    EXPECT_TRUE(keepsDrawing());
}

// A minimised window is off every screen, where the display's retraces may stop coming: the viewer
// must go on handling its events, then keys once restored, and end promptly while minimised.
TEST_F(ViewerTest, KeepsHandlingEventsWhileMinimisedAndEndsWithinASecondOfSigterm)
{
    // Time spent minimised: a dozen refresh periods, long enough for a stalled wait to show.
    constexpr std::chrono::milliseconds minimisedFor{200};
    const int start = colours().lit();
    desktop->minimise(viewer->window());
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop->isViewable(viewer->window()); }, showTime));
    std::this_thread::sleep_for(minimisedFor);
    EXPECT_TRUE(desktop->answersPing(viewer->window(), showTime));

    desktop->activate(viewer->window());
    ASSERT_TRUE(e2e::waitUntil([&] { return desktop->isViewable(viewer->window()); }, showTime));
    press("Prior", 5);
    EXPECT_TRUE(eventually(litMoreThan(start * 5 / 4)));

    desktop->minimise(viewer->window());
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop->isViewable(viewer->window()); }, showTime));
    std::this_thread::sleep_for(minimisedFor);
    viewer->process().signal(SIGTERM);
    EXPECT_EQ(viewer->process().waitForExit(exitTime), 0);
}

// An X server the viewer must show its frames on, each through its own path: shared memory or
// PutImage requests where the server has no shared memory, or offers it over a connection that
// cannot carry the memory (TCP, as across a network), into pixels of the screen's depth, scaled by
// the server or, where it has no RENDER, stretched by the viewer; and a nested server.
struct Server {
    const char* name;
    e2e::ScreenSetup setup;
};

void PrintTo(const Server& server, std::ostream* out)
{
    *out << server.name;
}

// Runs the viewer on the desktop: it must show the turning cone, and end on SIGTERM with nothing on
// stderr.
void showsTheTurningConeAndEndsQuietly(const e2e::Desktop& desktop)
{
    e2e::Pipe errors = e2e::makePipe();
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {}, {{errors.writeEnd.get(), 2}});
    errors.writeEnd.reset();
    // Without Present a frame reaches the window request by request, so a capture may fall
    // between two of them: the cone must show within the bound, not in the very first capture.
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const std::optional<Image> shown = desktop.capture(viewer.window());
            return shown && e2e::showsConeInMiddle(*shown);
        },
        showTime))
        << "the cone does not show in the middle of the window";
    EXPECT_EQ(e2e::nextFrames([&] { return desktop.capture(viewer.window()); }, 2, showTime).size(),
              2u)
        << "the cone does not turn";

    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(exitTime), 0);
    EXPECT_EQ(e2e::readUntil(errors.readEnd.get(), 1s), "");
}

class ViewerOnServerTest : public testing::TestWithParam<Server> {};

TEST_P(ViewerOnServerTest, ShowsTheTurningConeAndEndsWithNothingOnStderr)
{
    showsTheTurningConeAndEndsQuietly(e2e::Desktop(GetParam().setup));
}

// Xephyr, an X server in a window of another, with its own MIT-SHM, Present and XKB.
TEST(ViewerOnXephyrTest, ShowsTheTurningConeAndEndsWithNothingOnStderr)
{
    const e2e::XServer host(1280, 1024);
    showsTheTurningConeAndEndsQuietly(e2e::Desktop({}, host.displayName()));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ViewerOnServerTest,
    testing::Values(
        Server{"SharedMemory", {}}, Server{"NoSharedMemory", {24, {"-extension", "MIT-SHM"}}},
        Server{"Depth16", {16, {}}}, Server{"Depth30", {30, {}}},
        Server{"Depth30NoSharedMemory", {30, {"-extension", "MIT-SHM"}}},
        Server{"OverTcp", {24, {}, true}}, Server{"NoRender", {24, {"-extension", "RENDER"}}},
        Server{"NoRenderNoSharedMemory", {24, {"-extension", "RENDER", "-extension", "MIT-SHM"}}}),
    [](const testing::TestParamInfo<Server>& info) { return info.param.name; });

// Another program destroying the viewer's window leaves it nothing to show in: it says so, not that
// the display was lost, and ends with code 1.
TEST(ViewerWindowDestroyedTest, SaysAnotherProgramDestroyedItAndExitsWithCodeOne)
{
    const e2e::Desktop desktop;
    e2e::ErrorOutput errors;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {}, {{errors.fd(), 2}});
    desktop.destroy(viewer.window());
    EXPECT_EQ(viewer.process().waitForExit(showTime), 1);
    EXPECT_EQ(errors.text(), "coneview: the window was destroyed by another program\n");
}

// With CONEVIEW_DEBUG=1 the viewer says who scales its frames to the window: the X server where it
// has RENDER, the viewer itself where it has not.
TEST(ViewerSettingsTest, SaysWithDebugWhoScalesTheFrames)
{
    const std::pair<e2e::ScreenSetup, const char*> cases[] = {
        {{}, "coneview: X11: the X server scales frames to the window (RENDER)\n"},
        {{24, {"-extension", "RENDER"}},
         "coneview: X11: the X server has no RENDER: frames are stretched here\n"},
    };
    for (const auto& [setup, line] : cases) {
        SCOPED_TRACE(line);
        const e2e::Desktop desktop(setup);
        e2e::ErrorOutput errors;
        e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {"CONEVIEW_DEBUG=1"}, {{errors.fd(), 2}});
        EXPECT_EQ(
            e2e::nextFrames([&] { return desktop.capture(viewer.window()); }, 2, showTime).size(),
            2u);
        viewer.process().signal(SIGTERM);
        EXPECT_EQ(viewer.process().waitForExit(exitTime), 0);
        const std::string said = errors.text();
        EXPECT_NE(said.find(line), std::string::npos) << said;
    }
}

// A CONEVIEW_DEBUG that means nothing is said once, at start, though no call is rejected and no X
// error comes to consult it; the viewer goes on.
TEST(ViewerSettingsTest, ABadDebugValueIsSaidOnceAtStart)
{
    const e2e::Desktop desktop;
    e2e::ErrorOutput errors;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {"CONEVIEW_DEBUG=yes"}, {{errors.fd(), 2}});
    EXPECT_EQ(e2e::nextFrames([&] { return desktop.capture(viewer.window()); }, 2, showTime).size(),
              2u);
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(showTime), 0);
    EXPECT_EQ(errors.text(),
              "coneview: CONEVIEW_DEBUG=yes is not understood (1 or 0); it is ignored\n");
}

// Across a link that stops carrying anything, as a network may, with frames in PutImage requests:
// once the viewer has sent all its socket takes, it must still end on SIGTERM (a write that blocked
// would hold it for good), with the exit code of a close and nothing on stderr.
TEST(ViewerOverALinkTest, EndsOnSigtermWhenTheLinkStalls)
{
    const e2e::Desktop desktop({24, {"-extension", "MIT-SHM"}, true});
    e2e::StallingLink link(desktop.displayName());
    e2e::ErrorOutput errors;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {"DISPLAY=" + link.displayName()},
                       {{errors.fd(), 2}});
    const auto capture = [&] { return desktop.capture(viewer.window()); };
    ASSERT_EQ(e2e::nextFrames(capture, 2, showTime).size(), 2u);

    link.stall();
    // The viewer sends no more once what it has sent stops growing for a while.
    constexpr auto quietFor = 300ms;
    std::size_t held = 0;
    auto quietSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            if (const std::size_t now = link.heldUp(); now != held) {
                held = now;
                quietSince = std::chrono::steady_clock::now();
            }
            return std::chrono::steady_clock::now() - quietSince > quietFor;
        },
        showTime));
    viewer.process().signal(SIGTERM);
    EXPECT_EQ(viewer.process().waitForExit(exitTime), 0);
    EXPECT_EQ(errors.text(), "");
}

// Across a link, a frame's requests go out in a few writes, not one each: a flat-shaded frame
// has hundreds of small ones, and on a network each write is a packet of its own that a key
// waits behind.
TEST(ViewerOverALinkTest, SendsAFrameInAFewWrites)
{
    const e2e::Desktop desktop({24, {"-extension", "MIT-SHM"}, true});
    e2e::StallingLink link(desktop.displayName());
    const e2e::FrameLog log;
    e2e::Viewer viewer(desktop, CONEVIEW_BINARY, {"DISPLAY=" + link.displayName(), log.option()});
    const auto sent = [&] { return e2e::countOfKind(log.read(), "sent"); };
    ASSERT_TRUE(e2e::waitUntil([&] { return sent() >= 5; }, showTime));
    const long framesBefore = sent();
    const std::size_t readsBefore = link.programReads();
    constexpr long frames = 30;
    ASSERT_TRUE(e2e::waitUntil([&] { return sent() >= framesBefore + frames; }, showTime));
    const double readsPerFrame =
        static_cast<double>(link.programReads() - readsBefore) / (sent() - framesBefore);
    EXPECT_LT(readsPerFrame, 16.0);
}

// A way to end the viewer that must end it gracefully.
struct Ending {
    const char* name;
    std::function<void(const e2e::Desktop&, e2e::Viewer&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class ViewerEndingTest : public ViewerTest, public testing::WithParamInterface<Ending> {};

TEST_P(ViewerEndingTest, ExitsWithCodeZeroWithinASecondLeavingNothingRunning)
{
    GetParam().end(*desktop, *viewer);
    EXPECT_EQ(viewer->process().waitForExit(exitTime), 0);
    EXPECT_EQ(orphans->leftBehind(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ViewerEndingTest,
    testing::Values(
        Ending{"WindowManagerClose",
               [](const e2e::Desktop& d, e2e::Viewer& v) { d.close(v.window()); }},
        Ending{"SIGTERM", [](const e2e::Desktop&, e2e::Viewer& v) { v.process().signal(SIGTERM); }},
        Ending{"SIGINT", [](const e2e::Desktop&, e2e::Viewer& v) { v.process().signal(SIGINT); }},
        Ending{"SIGHUP", [](const e2e::Desktop&, e2e::Viewer& v) { v.process().signal(SIGHUP); }}),
    [](const testing::TestParamInfo<Ending>& info) { return info.param.name; });

}  // namespace
