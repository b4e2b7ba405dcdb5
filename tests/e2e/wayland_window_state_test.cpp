// The Wayland driver driven in this process on weston nested in a private X server: what the
// window layer hears when the program or the title bar maximises, restores or minimises the window,
// and what weston shows meanwhile, the first frame included. Each test has a compositor and a
// driver of its own.
#include "driver.h"
#include "driver_events.h"
#include "geometry_printers.h"
#include "title_bar/frame_layout.h"
#include "wayland/wayland_driver.h"
#include "wayland_session.h"

#include <present.h>
#include <present/backend.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace std::chrono_literals;
using windowing::ClientSize;
using windowing::WindowEvent;
using windowing::WindowState;

using e2e::answerTime;
// The program's 800 x 600 window without its frame, as the window layer asks for it.
constexpr ClientSize asked{784, 561};

using windowing::title_bar::Button;

class WaylandWindowStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        openWindow();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(showsInside(asked));
        takeEvents();  // what the first configure brings
    }

    // Connects to weston and shows the window, with a presenter for it that has shown nothing.
    void openWindow()
    {
        for (const std::string& entry : compositor.clientEnvironment()) {
            const std::size_t equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        windowing::Unavailable failure;
        std::unique_ptr<windowing::Driver> connected = windowing::connectWayland(failure);
        ASSERT_TRUE(connected) << failure.why;
        driver.reset(static_cast<windowing::WaylandDriver*>(connected.release()));
        window = driver->createWindow({"state test", asked, std::nullopt, true});
        driver->setWindowState(window, WindowState::normal);
        // A window shows at once: its first configure has come when the call returns.
        ASSERT_TRUE(driver->window(window)->showing());
        presenter = std::make_unique<present::Presenter>(
            present::own(driver->makePresentBackend(window, present::PresentMode::immediate)),
            present::PresentMode::immediate);
    }

    void TearDown() override
    {
        presenter.reset();
        driver.reset();
    }

    // Draws the window black, as often as it takes for the compositor to show it with its inside
    // `size` within the bound; tells whether it did.
    bool showsInside(ClientSize size)
    {
        static const std::vector<std::uint32_t> black(16 * 16, 0);
        return e2e::waitUntil(
            [&] {
                takeEvents();
                presenter->present({black, 16, 16, 16});
                const std::optional<e2e::Rect> inside = e2e::findInside(compositor.screen());
                return inside && inside->width == size.width && inside->height == size.height;
            },
            answerTime);
    }

    // Whether weston comes to show no inside of the window within the bound, while the window
    // goes on presenting as a program does.
    bool hidden()
    {
        static const std::vector<std::uint32_t> black(16 * 16, 0);
        return e2e::waitUntil(
            [&] {
                takeEvents();
                presenter->present({black, 16, 16, 16});
                return !e2e::findInside(compositor.screen());
            },
            answerTime);
    }

    // Clicks a button of our title bar where its layout puts it above the window's inside (at
    // scale 1; `floating` unless maximised).
    void click(Button button, bool floating = true) const
    {
        const std::optional<e2e::Rect> inside = e2e::findInside(compositor.screen());
        ASSERT_TRUE(inside);
        namespace bar = windowing::title_bar;
        const bar::FrameLayout layout =
            bar::layoutFrame({.client = {inside->width, inside->height}, .floating = floating});
        const present::Rect& band = layout.bands[static_cast<int>(bar::Band::top)];
        const present::Rect& place = *layout.buttons[static_cast<int>(button)];
        compositor.click(inside->x + band.x + place.x + place.width / 2,
                         inside->y + band.y + place.y + place.height / 2);
    }

    // Takes the driver's events until one matches `wanted` or the bound passes; the events taken,
    // the match last. Without `wanted`, takes what the compositor has answered so far.
    std::vector<WindowEvent> takeEvents(const std::function<bool(const WindowEvent&)>& wanted = {})
    {
        std::vector<WindowEvent> taken;
        const auto handle = [&](const WindowEvent& event) { pending.push_back(event); };
        const auto found = [&] { return e2e::takeUntilMatch(pending, taken, wanted); };
        if (!wanted) {
            driver->connection().roundtrip();
            driver->takeEvents(handle);
            found();
            return taken;
        }
        e2e::waitUntil(
            [&] {
                driver->takeEvents(handle);
                return found();
            },
            answerTime);
        return taken;
    }

    // Waits for the window's state to be reported as `state`; tells whether it was.
    bool reportsState(WindowState state)
    {
        const auto events = takeEvents([&](const WindowEvent& event) {
            return event.kind == WindowEvent::Kind::stateChanged && event.state == state;
        });
        return !events.empty() && events.back().kind == WindowEvent::Kind::stateChanged;
    }

    // Waits for a resize to be reported; the size it reports, else nothing.
    std::optional<ClientSize> reportedResize()
    {
        const auto events = takeEvents(
            [&](const WindowEvent& event) { return event.kind == WindowEvent::Kind::resized; });
        if (events.empty() || events.back().kind != WindowEvent::Kind::resized)
            return std::nullopt;
        return events.back().size;
    }

    e2e::Compositor compositor;
    std::unique_ptr<windowing::WaylandDriver> driver;
    windowing::WindowId window = 0;
    std::unique_ptr<present::Presenter> presenter;
    std::deque<WindowEvent> pending;  // taken from the driver, not yet looked at
};

// Weston answers the restore with a configure of 0 x 0: the window chooses, and it chooses the size
// it had before it was maximised, and says so.
TEST_F(WaylandWindowStateTest, MaximisedThenRestoredTheWindowComesBackToItsSize)
{
    driver->setWindowState(window, WindowState::maximised);
    ASSERT_TRUE(reportsState(WindowState::maximised));
    ASSERT_GT(driver->clientSize(window).width, asked.width);
    ASSERT_TRUE(showsInside(driver->clientSize(window)));

    driver->setWindowState(window, WindowState::normal);
    EXPECT_EQ(reportedResize(), asked);
    EXPECT_EQ(driver->clientSize(window), asked);
    EXPECT_TRUE(showsInside(asked));

    click(Button::maximise);
    ASSERT_TRUE(reportsState(WindowState::maximised));
    ASSERT_TRUE(showsInside(driver->clientSize(window)));
    click(Button::maximise, false);  // the title bar's button restores a maximised window
    EXPECT_EQ(reportedResize(), asked);
    EXPECT_TRUE(showsInside(asked));
}

TEST_F(WaylandWindowStateTest, TheTitleBarsMinimiseIsReportedAsMinimised)
{
    click(Button::minimise);
    EXPECT_TRUE(reportsState(WindowState::minimised));
    EXPECT_TRUE(hidden());
}

// Weston has no request that brings a minimised window back: a restore asked for meanwhile waits
// for the person, and the window stays minimised as long as weston keeps it so.
TEST_F(WaylandWindowStateTest, ARestoreWhileTheCompositorKeepsTheWindowMinimisedIsNotReported)
{
    driver->setWindowState(window, WindowState::minimised);
    ASSERT_TRUE(reportsState(WindowState::minimised));
    ASSERT_TRUE(hidden());

    driver->setWindowState(window, WindowState::normal);
    for (const WindowEvent& event : takeEvents())
        EXPECT_NE(event.kind, WindowEvent::Kind::stateChanged) << "to " << int(event.state);
    EXPECT_TRUE(hidden());
    EXPECT_FALSE(driver->window(window)->showing());
}

// The presenter outlives the window it drew in, as a device outlives a window the program
// destroyed: its frames then go nowhere, and the window is gone from the screen.
TEST_F(WaylandWindowStateTest, FramesAfterTheWindowIsDestroyedGoNowhere)
{
    driver->destroyWindow(window);
    EXPECT_FALSE(driver->window(window));
    EXPECT_TRUE(hidden());
}

// Weston repaints for a subsurface's commit only once a repaint has placed that subsurface on an
// output. The picture is one, and its first frame may come after weston has drawn the window's
// frame and has nothing more to draw: the frame must show then too.
class WaylandFirstFrameTest : public WaylandWindowStateTest {
protected:
    void SetUp() override
    {
        empty = compositor.screen();
        openWindow();
    }

    // Waits until weston shows more than it did before the window and the same in several pictures
    // running, over several of its refreshes; tells whether it came to that.
    bool settles()
    {
        std::optional<e2e::Image> last;
        int same = 0;
        return e2e::waitUntil(
            [&] {
                takeEvents();
                e2e::Image now = compositor.screen();
                same = last && now == *last ? same + 1 : 0;
                last = std::move(now);
                return same >= 8 && *last != empty;
            },
            answerTime);
    }

    e2e::Image empty;  // weston's output before the window
};

TEST_F(WaylandFirstFrameTest, AFirstFrameAfterWestonHasDrawnTheWindowsFrameShows)
{
    ASSERT_TRUE(settles()) << "weston went on drawing the frame of a window that shows nothing";
    EXPECT_TRUE(showsInside(asked));
}

}  // namespace
