// The X11 driver driven in this process on a private desktop (Xvfb with openbox): what the window
// layer hears when the window manager and the program minimise, restore and maximise a window,
// when the window manager's close button is pressed, and when keys are pressed or held; and how a
// window's frames end when another client destroys the window. Each test has a desktop and a
// driver of its own.
#include "driver.h"
#include "driver_events.h"
#include "geometry_printers.h"
#include "x11_session.h"

#include <present.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <ostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using windowing::WindowEvent;
using windowing::WindowState;

using e2e::answerTime;

class X11DriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        desktop = std::make_unique<e2e::Desktop>();
        setenv("DISPLAY", desktop->displayName().c_str(), 1);
        windowing::Unavailable failure;
        driver = windowing::connectX11(failure);
        ASSERT_TRUE(driver) << failure.why;
        window = driver->createWindow({"driver test", {400, 300}, std::pair{0, 0}, true});
        ASSERT_NE(window, 0u);
        driver->setWindowState(window, WindowState::normal);
        ASSERT_TRUE(e2e::waitUntil(
            [&] {
                x11 = desktop->findWindow("driver test").value_or(0);
                return x11 != 0 && desktop->isViewable(x11);
            },
            answerTime));
        takeEvents();  // what the first mapping brings
    }

    // Takes the driver's events for a moment, until one matches `wanted` or the bound passes;
    // the events taken, the match last. Events that came after the match wait for the next call.
    std::vector<WindowEvent> takeEvents(const std::function<bool(const WindowEvent&)>& wanted = {})
    {
        std::vector<WindowEvent> taken;
        const auto found = [&] { return e2e::takeUntilMatch(pending, taken, wanted); };
        e2e::waitUntil(
            [&] {
                driver->takeEvents([&](const WindowEvent& event) { pending.push_back(event); });
                return found();
            },
            wanted ? answerTime : 200ms);
        return taken;
    }

    // Waits for the window's state to be reported as `state`; tells whether it was.
    bool reportsState(WindowState state)
    {
        const auto events = takeEvents([&](const WindowEvent& event) {
            return event.kind == WindowEvent::Kind::stateChanged && event.state == state;
        });
        return !events.empty() && events.back().kind == WindowEvent::Kind::stateChanged &&
               events.back().state == state;
    }

    // Has the window manager maximise the window as a pager would (wmctrl).
    void maximiseAsThePagerDoes() const
    {
        std::ostringstream id;
        id << "0x" << std::hex << x11;
        e2e::ChildProcess wmctrl(
            {"wmctrl", "-i", "-r", id.str(), "-b", "add,maximized_vert,maximized_horz"},
            e2e::environmentWith({"DISPLAY=" + desktop->displayName()}));
        ASSERT_EQ(wmctrl.waitForExit(answerTime), 0);
    }

    std::unique_ptr<e2e::Desktop> desktop;
    std::unique_ptr<windowing::Driver> driver;
    windowing::WindowId window = 0;
    e2e::WindowId x11 = 0;
    std::deque<WindowEvent> pending;  // taken from the driver, not yet looked at
};

// Each step asks for a state, by the window manager or by the program, and the driver must
// report it, with the window on screen or off as the state has it.
TEST_F(X11DriverTest, ReportsEachStateTheWindowManagerOrTheProgramGivesTheWindow)
{
    struct Step {
        const char* name;
        std::function<void()> act;
        WindowState state;
    };
    const auto byProgram = [this](WindowState state) {
        return [this, state] { driver->setWindowState(window, state); };
    };
    const Step steps[] = {
        {"the window manager minimises", [this] { desktop->minimise(x11); },
         WindowState::minimised},
        {"the window manager restores", [this] { desktop->activate(x11); }, WindowState::normal},
        {"the program minimises", byProgram(WindowState::minimised), WindowState::minimised},
        {"the program restores", byProgram(WindowState::normal), WindowState::normal},
        {"the program maximises", byProgram(WindowState::maximised), WindowState::maximised},
        {"the program restores", byProgram(WindowState::normal), WindowState::normal},
        {"the window manager maximises", [this] { maximiseAsThePagerDoes(); },
         WindowState::maximised},
        {"the program minimises", byProgram(WindowState::minimised), WindowState::minimised},
        {"the program restores", byProgram(WindowState::normal), WindowState::normal},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(reportsState(step.state));
        const bool onScreen = step.state != WindowState::minimised;
        EXPECT_TRUE(
            e2e::waitUntil([&] { return desktop->isViewable(x11) == onScreen; }, answerTime));
        // The window manager may resize the window after it reports the state: the size the
        // driver gives must come to be the window's.
        if (!onScreen)
            continue;
        e2e::Rect client;
        EXPECT_TRUE(e2e::waitUntil(
            [&] {
                takeEvents();
                client = desktop->clientRect(x11);
                return driver->clientSize(window) ==
                       windowing::ClientSize{client.width, client.height};
            },
            answerTime))
            << "the driver gives " << driver->clientSize(window).width << " x "
            << driver->clientSize(window).height << " for " << client.width << " x "
            << client.height;
        // Maximised, the window fills the 1280 × 1024 screen but for the frame.
        if (step.state == WindowState::maximised) {
            EXPECT_GT(client.width, 1200);
            EXPECT_GT(client.height, 900);
        }
    }
}

TEST_F(X11DriverTest, TheCloseButtonAsksTheProgramToCloseAndLeavesTheWindow)
{
    desktop->close(x11);
    const auto events = takeEvents(
        [](const WindowEvent& event) { return event.kind == WindowEvent::Kind::closeRequested; });
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().kind, WindowEvent::Kind::closeRequested);
    EXPECT_EQ(events.back().window, window);
    EXPECT_TRUE(desktop->isViewable(x11));
}

// The key events of one key's press and release, or of a held key.
std::vector<windowing::KeyEvent> keysOf(const std::vector<WindowEvent>& events)
{
    std::vector<windowing::KeyEvent> keys;
    for (const WindowEvent& event : events)
        if (event.kind == WindowEvent::Kind::key)
            keys.push_back(event.key);
    return keys;
}

// Every key the viewer acts on, and some it passes through, each named by its first-level keysym.
TEST_F(X11DriverTest, NamesEachKeyByItsKeysymOnPressAndRelease)
{
    for (const char* name :
         {"Prior", "Next", "Left", "Right",   "Up",        "Down",   "F1",     "F2",
          "F3",    "F4",   "F5",   "F6",      "F7",        "Escape", "Return", "space",
          "a",     "z",    "1",    "Shift_L", "Control_L", "Alt_L"}) {
        SCOPED_TRACE(name);
        const std::uint32_t keysym = xkb_keysym_from_name(name, XKB_KEYSYM_NO_FLAGS);
        desktop->pressKey(x11, name);
        const auto keys = keysOf(takeEvents([](const WindowEvent& event) {
            return event.kind == WindowEvent::Kind::key && !event.key.pressed;
        }));
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[0].pressed && !keys[0].repeated);
        EXPECT_FALSE(keys[1].pressed);
        EXPECT_EQ(keys[0].keysym, keysym);
        EXPECT_EQ(keys[1].keysym, keysym);
        // A modifier counts as held from the event after its own press.
        EXPECT_FALSE(keys[0].shift || keys[0].alt);
    }
}

struct ModifierCase {
    const char* name;
    std::vector<const char*> held;  // keysym names, pressed in order before the letter
    bool shift;
    bool alt;
};

void PrintTo(const ModifierCase& modifiers, std::ostream* out)
{
    *out << modifiers.name;
}

class X11ModifiersTest : public X11DriverTest, public testing::WithParamInterface<ModifierCase> {};

// A letter pressed with modifiers held carries exactly those: Alt with a key makes a system key,
// Shift does not.
TEST_P(X11ModifiersTest, AKeyPressedWithModifiersHeldCarriesExactlyThose)
{
    std::vector<const char*> chord = GetParam().held;
    chord.push_back("a");
    desktop->pressChord(x11, chord);
    std::optional<windowing::KeyEvent> letter;
    takeEvents([&](const WindowEvent& event) {
        if (event.kind == WindowEvent::Kind::key && event.key.pressed &&
            event.key.keysym == XKB_KEY_a)
            letter = event.key;
        return letter.has_value();
    });
    ASSERT_TRUE(letter) << "no press of the letter";
    EXPECT_EQ(letter->shift, GetParam().shift);
    EXPECT_EQ(letter->alt, GetParam().alt);
}

INSTANTIATE_TEST_SUITE_P(
    Held, X11ModifiersTest,
    testing::Values(ModifierCase{"ShiftAlone", {"Shift_L"}, true, false},
                    ModifierCase{"AltAlone", {"Alt_L"}, false, true},
                    ModifierCase{"ShiftAndAlt", {"Shift_L", "Alt_L"}, true, true},
                    ModifierCase{"ControlAlone", {"Control_L"}, false, false}),
    [](const testing::TestParamInfo<ModifierCase>& info) { return info.param.name; });

TEST_F(X11DriverTest, AHeldKeyRepeatsAsPressesWithoutReleasesBetween)
{
    // Xvfb starts repeating after 660 ms and repeats 25 times a second.
    desktop->pressKey(x11, "Next", 1200ms);
    const auto keys = keysOf(takeEvents([](const WindowEvent& event) {
        return event.kind == WindowEvent::Kind::key && !event.key.pressed;
    }));
    ASSERT_GE(keys.size(), 3u);
    EXPECT_TRUE(keys.front().pressed && !keys.front().repeated);
    EXPECT_FALSE(keys.back().pressed);
    for (std::size_t i = 1; i + 1 < keys.size(); ++i) {
        EXPECT_TRUE(keys[i].pressed) << "key event " << i;
        EXPECT_TRUE(keys[i].repeated) << "key event " << i;
    }
}

// A square that moves across a still background, frame after frame: the image of frame `k`, with
// rows that say where it differs from the fill, so that each frame changes only the square's old
// and new places.
struct MovingSquare {
    static constexpr int width = 200;
    static constexpr int height = 150;
    static constexpr int side = 24;
    static constexpr std::uint32_t background = 0x336699;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(width * height, background);
    std::vector<present::ImageRow> rows = std::vector<present::ImageRow>(height);

    present::Image frame(int k)
    {
        std::ranges::fill(pixels, background);
        const int left = 7 * k % (width - side);
        const int top = 5 * k % (height - side);
        for (int y = 0; y < height; ++y) {
            const bool crossed = y >= top && y < top + side;
            rows[y] = {background, crossed ? left : 0, crossed ? left + side : 0};
            for (int x = rows[y].begin; x < rows[y].end; ++x)
                pixels[y * width + x] = 0xFFFFFF;
        }
        return {pixels, width, height, width, rows};
    }

    // The image as a window of whole multiples of its size shows it: each pixel a block.
    PixelImage stretchedTo(int windowWidth, int windowHeight) const
    {
        PixelImage shown{windowWidth, windowHeight, {}};
        for (int y = 0; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x)
                shown.pixels.push_back(
                    pixels[y * height / windowHeight * width + x * width / windowWidth]);
        return shown;
    }
};

// Paced frames go to the window through the server's pixmaps, reused as they come back idle: the
// window shows the last frame drawn, exactly, after frames that each change a little, after a
// resize and after another window uncovers it.
TEST_F(X11DriverTest, PacedFramesShowAsDrawnThroughResizeAndExposure)
{
    present::Presenter presenter(
        present::own(driver->makePresentBackend(window, present::PresentMode::everyRetrace)),
        present::PresentMode::everyRetrace);
    MovingSquare square;
    int k = 0;
    const auto takeDriverEvents = [&] {
        driver->takeEvents([&](const WindowEvent& event) { pending.push_back(event); });
    };
    // Presents `count` frames, then the last again until the window shows it (a frame is shown at
    // a retrace to come); whether it did.
    const auto showsFrames = [&](int count, int windowWidth, int windowHeight) {
        for (const int last = k + count; k < last; ++k) {
            takeDriverEvents();
            presenter.present(square.frame(k));
            presenter.waitForNextFrame();
        }
        std::optional<PixelImage> shown;
        const PixelImage expected = square.stretchedTo(windowWidth, windowHeight);
        e2e::waitUntil(
            [&] {
                takeDriverEvents();
                presenter.present(square.frame(k - 1));
                presenter.waitForNextFrame();
                shown = desktop->capture(x11);
                return shown == expected;
            },
            answerTime);
        return shown == expected;
    };
    EXPECT_TRUE(showsFrames(30, 400, 300)) << "after frames that each change a little";
    desktop->resize(x11, 600, 450);
    EXPECT_TRUE(showsFrames(30, 600, 450)) << "after a resize";
    {
        const e2e::Rect client = desktop->clientRect(x11);
        const e2e::Patch cover = desktop->showPatch(client, 0xFF0000);
        ASSERT_TRUE(e2e::waitUntil(
            [&] { return desktop->captureScreen(client).pixels.front() == 0xFF0000; }, answerTime));
    }
    EXPECT_TRUE(showsFrames(10, 600, 450)) << "after an exposure";
}

// Frames sent after another client destroyed the window: the server refuses the next one, and the
// process ends with one line that names the request and the error, not a number.
TEST_F(X11DriverTest, AFrameForAWindowDestroyedElsewhereEndsTheProcessNamingTheRefusal)
{
    constexpr int width = 64;
    constexpr int height = 48;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x336699);
    const present::Image image{pixels, width, height, width, {}};  // no rows: drawn whole
    present::Presenter presenter(
        present::own(driver->makePresentBackend(window, present::PresentMode::everyRetrace)),
        present::PresentMode::everyRetrace);
    ASSERT_TRUE(presenter.present(image));  // the window's buffers are made while it lives

    xcb_connection_t* other = xcb_connect(desktop->displayName().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    xcb_destroy_window(other, static_cast<xcb_window_t>(x11));
    xcb_flush(other);
    ASSERT_TRUE(e2e::waitUntil([&] { return !desktop->findWindow("driver test"); }, answerTime));
    xcb_disconnect(other);

    // Each frame reads what came back of the ones before; the bound only stops a process that
    // would run on.
    EXPECT_EXIT(
        {
            const auto bound = std::chrono::steady_clock::now() + answerTime;
            while (std::chrono::steady_clock::now() < bound) {
                presenter.present(image);
                presenter.waitForNextFrame();
            }
            std::exit(0);
        },
        testing::ExitedWithCode(1),
        // The driver runs without the window layer's choice of it, which would name it X11.
        "^x11_driver_tests: a window cannot show pixels on [^:]+: the window is gone "
        "\\(PresentPixmap: BadWindow\\)\n$");
}

}  // namespace
