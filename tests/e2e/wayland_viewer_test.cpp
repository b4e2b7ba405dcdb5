// End-to-end tests of the real viewer on a Wayland compositor (weston nested in a private X
// server): its window with our title bar and its picture, keys, a keymap sent while it has the
// keyboard, a held key when the keyboard goes elsewhere, every frame in a row once the picture
// holds still, the picture stretched over a window the compositor resizes, maximising, restoring
// and minimising by the title bar's buttons, the ways it ends (a signal, the close button, the
// compositor's loss), and which window system it picks. The buttons are clicked where the title
// bar's layout puts them above the window's inside. The error output must stay empty unless
// something went wrong. Run with the binary of the build it is in, so the sanitizer build runs them
// against the sanitized viewer. A failing test leaves a screenshot of the output in e2e-failures/.
#include "frames.h"
#include "viewer_launch.h"
#include "wayland_session.h"

#include "title_bar/frame_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using e2e::countColours;
using e2e::Image;

using e2e::exitTime;
using e2e::showTime;

using windowing::title_bar::Button;

class WaylandViewerTest : public testing::Test {
protected:
    void SetUp() override { start(environment()); }

    // What the viewer's environment has besides the compositor's entries.
    virtual std::vector<std::string> environment() const { return {}; }

    void TearDown() override
    {
        if (HasFailure())
            saveScreenshot();
        // Before the orphan watch goes, which would kill a compositor a test started anew.
        viewer.reset();
        compositor.reset();
    }

    void start(const std::vector<std::string>& environment)
    {
        std::vector<std::string> set = environment;
        set.push_back(noLeakCheck);
        viewer = std::make_unique<e2e::WaylandViewer>(*compositor, CONEVIEW_BINARY, set,
                                                      std::vector{std::pair{errors.fd(), 2}});
    }

    Image capture() const
    {
        std::optional<Image> image = viewer->capture();
        if (!image)
            throw std::runtime_error("the viewer's window is not to be seen");
        return *image;
    }

    // Tells whether the window's picture comes to satisfy `holds` within the show time.
    bool eventually(const std::function<bool(const Image&)>& holds) const
    {
        return e2e::eventually([&] { return viewer->capture(); }, holds, showTime);
    }

    void press(const char* key, int times = 1) const
    {
        for (int i = 0; i < times; ++i)
            compositor->pressKey(key);
    }

    // Clicks one of the title bar's buttons, where its layout puts them above the window's inside
    // (at scale 1; `floating` unless maximised).
    void click(Button button, bool floating = true) const
    {
        const std::optional<e2e::Rect> inside = viewer->inside();
        if (!inside)
            throw std::runtime_error("the viewer's window is not to be seen");
        namespace bar = windowing::title_bar;
        const bar::FrameLayout layout =
            bar::layoutFrame({.client = {inside->width, inside->height}, .floating = floating});
        const present::Rect& band = layout.bands[static_cast<int>(bar::Band::top)];
        const present::Rect& place = *layout.buttons[static_cast<int>(button)];
        compositor->click(inside->x + band.x + place.x + place.width / 2,
                          inside->y + band.y + place.y + place.height / 2);
    }

    // The sanitized viewer is checked for memory errors here, not for leaks: on Wayland, SDL 2.26
    // keeps what its listeners are told at start-up to the end. The X11 storms and the unit tests
    // check our code for leaks.
    static constexpr const char* noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
    std::unique_ptr<e2e::Compositor> compositor = std::make_unique<e2e::Compositor>();
    e2e::ErrorOutput errors;
    e2e::OrphanWatch orphans;  // from after the compositor's start: what the viewer leaves
    std::unique_ptr<e2e::WaylandViewer> viewer;

private:
    void saveScreenshot() const
    {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::filesystem::create_directories("e2e-failures");
        if (compositor)
            writePng("e2e-failures/Wayland." + std::string(test->name()) + ".png",
                     compositor->screen());
    }
};

TEST_F(WaylandViewerTest, ShowsTheConeOnBlackUnderOurTitleBarInAWindowOfTheAskedSize)
{
    const std::optional<e2e::Rect> inside = viewer->inside();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->width, 784);
    EXPECT_EQ(inside->height, 561);
    const Image image = capture();
    EXPECT_TRUE(e2e::showsConeInMiddle(image));
    // The title bar above the inside is ours, in its active colour once the window has the
    // keyboard, which may come after its first frame.
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return e2e::pixelAt(compositor->screen(), inside->x + 12, inside->y - 18) == 0xEBEBEBu;
        },
        showTime))
        << "no title bar of ours above the window";
}

TEST_F(WaylandViewerTest, KeepsTurning)
{
    const Image before = capture();
    EXPECT_TRUE(eventually([&](const Image& image) { return image != before; }));
}

// Every frame must show the cone as it is now, not as it was when the buffer it is drawn in was
// last shown: once the cone has shrunk, frames drawn over a buffer's old picture with too little
// redrawn would show the larger cone in every other frame. So, after the cone comes closer and
// then goes further away, and keys that change nothing, each of several frames in a row must
// show the smaller cone, at the same size: the cone turns about its upright axis, which leaves
// the number of lit pixels nearly steady, so that they may be compared whatever the angle.
TEST_F(WaylandViewerTest, PageUpThenPageDownShowsTheSmallerConeInEveryFrame)
{
    const int start = countColours(capture()).lit();
    press("Prior", 5);
    ASSERT_TRUE(
        eventually([&](const Image& image) { return countColours(image).lit() > start * 5 / 4; }));
    press("Next", 10);
    ASSERT_TRUE(
        eventually([&](const Image& image) { return countColours(image).lit() < start * 4 / 5; }));
    for (const char* key : {"F1", "F2", "F3", "F6", "F7"})
        press(key);

    const std::optional<e2e::Rect> inside = viewer->inside();
    ASSERT_TRUE(inside);
    constexpr int frameCount = 12;
    const std::vector<Image> frames = e2e::nextFrames(
        [&] { return std::optional(viewer->capture(*inside)); }, frameCount, showTime);
    ASSERT_EQ(std::ssize(frames), frameCount) << "the viewer stopped drawing";
    std::vector<int> lit;
    std::string listed;  // for the messages
    for (const Image& frame : frames) {
        lit.push_back(countColours(frame).lit());
        listed.append(" ").append(std::to_string(lit.back()));
    }
    const auto [fewest, most] = std::ranges::minmax(lit);
    EXPECT_LT(most, start * 4 / 5) << "a frame shows the larger cone; lit pixels:" << listed;
    EXPECT_LE(most - fewest, fewest / 20) << "the cone's size changes; lit pixels:" << listed;
}

// The keyboard goes to another window while a key is held, and that window gets the key's release:
// the viewer must stop repeating the key when it loses the keyboard, or the camera goes on moving
// once the keyboard is back. Weston's demo client weston-fullscreen takes the keyboard as it shows
// (with some pure blue, which the viewer never shows) and gives it back as it ends.
TEST_F(WaylandViewerTest, AKeyHeldAsTheKeyboardGoesToAnotherWindowRepeatsNoMoreOnceItIsBack)
{
    const auto otherShows = [&] {
        const Image screen = compositor->screen();
        return std::ranges::find(screen.pixels, 0x0000FFu) != screen.pixels.end();
    };
    ASSERT_FALSE(otherShows());
    const e2e::FileDescriptor quiet = e2e::openNullDevice();
    compositor->sendKey("Next", true);
    e2e::ChildProcess other(
        {"weston-fullscreen"},
        e2e::environmentWith(compositor->clientEnvironment(), {"DISPLAY", "WAYLAND_SOCKET"}),
        {{quiet.get(), 1}, {quiet.get(), 2}});
    const bool shown = e2e::waitUntil(otherShows, showTime);
    compositor->sendKey("Next", false);
    ASSERT_TRUE(shown) << "the other window did not show";
    other.stop(exitTime);
    ASSERT_TRUE(e2e::waitUntil([&] { return !otherShows(); }, showTime));

    // Half a second of frames: a repeat every 25 ms would make the cone smaller in each.
    const std::optional<e2e::Rect> inside = viewer->inside();
    ASSERT_TRUE(inside);
    constexpr int frameCount = 30;
    const std::vector<Image> frames = e2e::nextFrames(
        [&] { return std::optional(viewer->capture(*inside)); }, frameCount, showTime);
    ASSERT_EQ(std::ssize(frames), frameCount) << "the viewer stopped drawing, or the cone is gone";
    std::vector<int> lit;
    std::string listed;  // for the message
    for (const Image& frame : frames) {
        lit.push_back(countColours(frame).lit());
        listed.append(" ").append(std::to_string(lit.back()));
    }
    const auto [fewest, most] = std::ranges::minmax(lit);
    EXPECT_LE(most - fewest, fewest / 20) << "the cone's size changes; lit pixels:" << listed;

    // The keyboard is back: a key pressed now acts.
    press("Next", 5);
    EXPECT_TRUE(eventually([&](const Image& image) {
        return countColours(image).lit() < fewest * 9 / 10;
    })) << "keys do not reach the viewer";
    EXPECT_EQ(errors.text(), "");
}

// The desktop's layout changes while the window has the keyboard: the compositor sends a new
// keymap, which must serve at once, not only once the keyboard has left and come back. Weston
// nested in X takes its keymap from the X server and sends a new one when the server's changes.
// The viewer's protocol log says when the second keymap has come; keys are pressed only then.
class WaylandKeymapTest : public WaylandViewerTest {
protected:
    std::vector<std::string> environment() const override { return {"WAYLAND_DEBUG=1"}; }

    long keymapsSent() const
    {
        const std::string log = errors.text();
        long count = 0;
        for (std::size_t at = log.find(".keymap("); at != std::string::npos;
             at = log.find(".keymap(", at + 1))
            ++count;
        return count;
    }
};

TEST_F(WaylandKeymapTest, AKeymapSentWhileTheWindowHasTheKeyboardServesAtOnce)
{
    const int start = countColours(capture()).lit();
    const long before = keymapsSent();
    e2e::ChildProcess layout({"setxkbmap", "-display", compositor->xServer().displayName(), "gb"},
                             e2e::environmentWith({}));
    ASSERT_EQ(layout.waitForExit(exitTime), std::optional(0)) << "setxkbmap failed";
    ASSERT_TRUE(e2e::waitUntil([&] { return keymapsSent() > before; }, showTime))
        << "weston sent no new keymap";
    press("Next", 10);
    EXPECT_TRUE(eventually([&](const Image& image) {
        return countColours(image).lit() < start * 4 / 5;
    })) << "keys are ignored after the new keymap";
}

// A key pressed with Shift alone is a plain key, which moves the camera; with Alt alone it is a
// system key, which the viewer leaves alone. Each case presses its chords and then plain keys, if
// any, and the cone must come to be smaller: for Alt, only if the chords did nothing.
struct ModifierCase {
    const char* name;
    const char* modifier;
    const char* withModifier;  // pressed ten times with the modifier held
    const char* thenPlain;     // pressed ten times alone afterwards; nothing for none
};

void PrintTo(const ModifierCase& modifiers, std::ostream* out)
{
    *out << modifiers.name;
}

class WaylandModifiersTest : public WaylandViewerTest,
                             public testing::WithParamInterface<ModifierCase> {};

TEST_P(WaylandModifiersTest, ShiftAloneMakesAPlainKeyAndAltAloneASystemKey)
{
    const int start = countColours(capture()).lit();
    for (int i = 0; i < 10; ++i)
        compositor->pressChord({GetParam().modifier, GetParam().withModifier});
    if (GetParam().thenPlain)
        press(GetParam().thenPlain, 10);
    EXPECT_TRUE(eventually([&](const Image& image) {
        return countColours(image).lit() < start * 4 / 5;
    })) << "the camera did not move away";
    EXPECT_EQ(errors.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Held, WaylandModifiersTest,
                         testing::Values(ModifierCase{"ShiftAlone", "Shift_L", "Next", nullptr},
                                         ModifierCase{"AltAlone", "Alt_L", "Prior", "Next"}),
                         [](const testing::TestParamInfo<ModifierCase>& info) {
                             return info.param.name;
                         });

TEST_F(WaylandViewerTest, MaximisedItStretchesTheConeOverTheLargerWindowAndRestoredItIsAsBefore)
{
    const e2e::Rect start = viewer->inside().value_or(e2e::Rect{});
    const int startLit = countColours(capture()).lit();
    click(Button::maximise);
    ASSERT_TRUE(e2e::waitUntil(
        [&] { return viewer->inside().value_or(e2e::Rect{}).width > start.width * 5 / 4; },
        showTime));
    // The back buffer keeps its size and is stretched: the cone covers more window pixels.
    EXPECT_TRUE(eventually([&](const Image& image) {
        return e2e::showsConeInMiddle(image) && countColours(image).lit() > startLit * 5 / 4;
    }));
    click(Button::maximise, false);  // now the restore button
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const e2e::Rect inside = viewer->inside().value_or(e2e::Rect{});
            return inside.width == start.width && inside.height == start.height;
        },
        showTime))
        << "not restored to " << start.width << " x " << start.height;
    EXPECT_EQ(errors.text(), "");
}

// The rows the cone spans in the middle half of a picture's columns, as shares of its height. The
// cone turns about its upright axis in the middle, so that its height, unlike its width, is the
// same in every frame; and the back buffer keeps its size and is stretched over the window, so
// that it is the same share of any window. (Weston's pointer, left in a corner, is not counted.)
struct ConeRows {
    double top = 0;
    double bottom = 0;
};

std::optional<ConeRows> coneRows(const Image& image)
{
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height; ++y) {
        for (int x = image.width / 4; x < image.width * 3 / 4; ++x) {
            if (e2e::pixelAt(image, x, y) != 0) {
                top = top < 0 ? y : top;
                bottom = y + 1;
                break;
            }
        }
    }
    if (top < 0)
        return std::nullopt;
    return ConeRows{static_cast<double>(top) / image.height,
                    static_cast<double>(bottom) / image.height};
}

// Whether the picture shows the cone over the same rows of it as `expected`, give or take two
// hundredths of its height.
bool spansTheRows(const Image& image, const ConeRows& expected)
{
    const std::optional<ConeRows> rows = coneRows(image);
    return rows && std::abs(rows->top - expected.top) < 0.02 &&
           std::abs(rows->bottom - expected.bottom) < 0.02;
}

// The compositor resizes the window without its title bar: the picture must follow the window's
// size, the cone stretched over it as over the window of the asked size, not the back buffer's
// picture shown at its own size.
TEST_F(WaylandViewerTest, FullscreenByTheCompositorsShortcutStretchesTheConeOverTheWholeWindow)
{
    const std::optional<ConeRows> expected = coneRows(capture());
    ASSERT_TRUE(expected);
    // Weston's shortcut for fullscreen, after frames have been shown at the asked size.
    compositor->pressChord({"Super_L", "Shift_L", "f"});
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            const e2e::Rect inside = viewer->inside().value_or(e2e::Rect{});
            return inside.width == e2e::Compositor::width &&
                   inside.height == e2e::Compositor::height;
        },
        showTime))
        << "not made fullscreen";
    EXPECT_TRUE(eventually([&](const Image& image) { return spansTheRows(image, *expected); }))
        << "the cone is not stretched over the window";
    EXPECT_EQ(errors.text(), "");
}

// Weston's kiosk shell makes every window fullscreen at the output's size from its first configure
// on, before the program has drawn at the asked size.
TEST_F(WaylandViewerTest, FullscreenFromTheStartOnAKioskShellStretchesTheConeOverTheWholeWindow)
{
    const std::optional<ConeRows> expected = coneRows(capture());
    ASSERT_TRUE(expected);
    viewer.reset();
    compositor.reset();
    const e2e::OutputSize large{1920, 1080};
    compositor = std::make_unique<e2e::Compositor>(
        std::vector<std::string>{"--shell=kiosk-shell.so"}, 1, large);
    start(environment());
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            const e2e::Rect inside = viewer->inside().value_or(e2e::Rect{});
            return inside.width == large.width && inside.height == large.height;
        },
        showTime))
        << "not fullscreen on the kiosk shell";
    EXPECT_TRUE(eventually([&](const Image& image) { return spansTheRows(image, *expected); }))
        << "the cone is not stretched over the window";
    EXPECT_EQ(errors.text(), "");
}

TEST_F(WaylandViewerTest, SigtermEndsItWithCodeZeroAndNothingSaidOrLeftRunning)
{
    viewer->process().signal(SIGTERM);
    EXPECT_EQ(viewer->process().waitForExit(exitTime), 0);
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(orphans.leftBehind(), std::vector<std::string>{});
}

TEST_F(WaylandViewerTest, TheCloseButtonEndsItWithCodeZeroAndNothingSaidOrLeftRunning)
{
    click(Button::close);
    EXPECT_EQ(viewer->process().waitForExit(exitTime), 0);
    EXPECT_EQ(errors.text(), "");
    EXPECT_EQ(orphans.leftBehind(), std::vector<std::string>{});
}

// A minimised window gets no frame callbacks: after a short wait for them, the viewer paces by the
// clock, handles its messages and ends on SIGTERM.
TEST_F(WaylandViewerTest, MinimisedItKeepsGoingAndEndsOnSigterm)
{
    click(Button::minimise);
    ASSERT_TRUE(e2e::waitUntil([&] { return !viewer->inside(); }, showTime));
    // Many frames' worth without a callback; the wait ends early if the viewer does.
    EXPECT_FALSE(viewer->process().waitForExit(500ms)) << errors.text();
    viewer->process().signal(SIGTERM);
    EXPECT_EQ(viewer->process().waitForExit(exitTime), 0) << "not ended";
    EXPECT_EQ(errors.text(), "");
}

TEST_F(WaylandViewerTest, LosingTheCompositorEndsItWithCodeOneAndOneLine)
{
    compositor->kill(SIGKILL);
    const std::optional<int> code = viewer->process().waitForExit(exitTime);
    compositor.reset();
    ASSERT_TRUE(code.has_value()) << "still running after the compositor went";
    EXPECT_FALSE(viewer->process().endedBySignal()) << "ended by signal " << *code - 128;
    EXPECT_EQ(*code, 1);
    const std::string message = errors.text();
    EXPECT_EQ(std::ranges::count(message, '\n'), 1) << message;
    EXPECT_NE(message.find("Wayland"), std::string::npos) << message;
}

// With an X display at hand too, the viewer takes Wayland, by itself or when told to.
class DriverChoiceTest : public WaylandViewerTest, public testing::WithParamInterface<const char*> {
protected:
    std::vector<std::string> environment() const override
    {
        return {"DISPLAY=" + compositor->xServer().displayName(),
                std::string("CONEVIEW_WINDOW_SYSTEM=") + GetParam()};
    }
};

TEST_P(DriverChoiceTest, TheWindowOpensOnWaylandNotOnTheXDisplay)
{
    EXPECT_FALSE(compositor->xServer().findWindow("Our Direct3D Program"))
        << "a window on the X server";
    EXPECT_TRUE(e2e::showsConeInMiddle(capture()));
}

// An empty CONEVIEW_WINDOW_SYSTEM counts as unset, whatever the test's own environment holds.
INSTANTIATE_TEST_SUITE_P(Drivers, DriverChoiceTest, testing::Values("", "wayland"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return *info.param ? std::string(info.param) + "Chosen"
                                                : std::string("NoneChosen");
                         });

}  // namespace
