// End-to-end tests of our own title bar on weston nested in a private X server, which draws none
// of its own: what the pointer does on it (double clicks, drags on the caption and the edges,
// hovering a button), that the title is drawn, and that weston places the bar below its panel. What
// is clicked is found where the title bar's layout puts it above the window's inside, not by its
// colours. The buttons' clicks are in wayland_viewer_test.cpp with the viewer's other endings and
// states.
#include "frames.h"
#include "viewer_launch.h"
#include "wayland_session.h"

#include "title_bar/frame_layout.h"
#include "title_bar/title_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

// Last: Xlib's macros (None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;
namespace bar = windowing::title_bar;

using e2e::showTime;

class TitleBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        viewer = std::make_unique<e2e::WaylandViewer>(
            compositor, CONEVIEW_BINARY, std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"},
            std::vector{std::pair{errors.fd(), 2}});
        start = viewer->inside().value_or(e2e::Rect{});
        ASSERT_GT(start.width, 0) << "the viewer's window is not to be seen";
    }

    void TearDown() override
    {
        if (HasFailure()) {
            std::filesystem::create_directories("e2e-failures");
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            writePng("e2e-failures/TitleBar." + std::string(test->name()) + ".png",
                     compositor.screen());
        }
    }

    // The title bar's layout above a floating window whose inside is at `inside` (scale 1).
    static bar::FrameLayout layoutAbove(const e2e::Rect& inside)
    {
        return bar::layoutFrame({.client = {inside.width, inside.height}});
    }

    // Where on the output a point of the top band lies, the band above `inside`.
    static e2e::Point onOutput(const e2e::Rect& inside, const bar::FrameLayout& layout, int x,
                               int y)
    {
        const present::Rect& band = layout.bands[static_cast<int>(bar::Band::top)];
        return {inside.x + band.x + x, inside.y + band.y + y};
    }

    // The middle of a button of the window's title bar, as the layout puts it.
    static e2e::Point buttonAt(const e2e::Rect& inside, bar::Button button)
    {
        const bar::FrameLayout layout = layoutAbove(inside);
        const present::Rect& place = *layout.buttons[static_cast<int>(button)];
        return onOutput(inside, layout, place.x + place.width / 2, place.y + place.height / 2);
    }

    // A point of the caption, left of the title.
    static e2e::Point captionAt(const e2e::Rect& inside) { return {inside.x + 20, inside.y - 18}; }

    void moveTo(e2e::Point at) const
    {
        XTestFakeMotionEvent(display(), DefaultScreen(display()), at.x, at.y, CurrentTime);
        XSync(display(), False);
    }
    void button(unsigned number, bool pressed) const
    {
        XTestFakeButtonEvent(display(), number, pressed, CurrentTime);
        XSync(display(), False);
    }
    void clickAt(e2e::Point at) const
    {
        moveTo(at);
        button(1, true);
        button(1, false);
    }
    // Presses at `from`, moves to `to` in steps, and releases there.
    void drag(e2e::Point from, e2e::Point to) const
    {
        const std::optional<e2e::Rect> before = viewer->inside();
        moveTo(from);
        button(1, true);
        constexpr int steps = 10;
        for (int step = 1; step <= steps; ++step) {
            moveTo(
                {from.x + (to.x - from.x) * step / steps, from.y + (to.y - from.y) * step / steps});
            std::this_thread::sleep_for(10ms);  // spread like a hand's moves, for weston's grab
        }
        // The button is held, as a hand holds it, until the window follows: a slow viewer (a
        // sanitized one) asks weston for the move or resize only after the pointer has stopped,
        // and weston then needs one more motion to apply the pointer's travel since the press.
        e2e::waitUntil(
            [&] {
                moveTo({to.x + 1, to.y});
                moveTo(to);
                return viewer->inside() != before;
            },
            showTime);
        button(1, false);
    }

    // Waits until the window's inside satisfies `holds`; the last inside seen goes to `seen`.
    bool insideComes(const std::function<bool(const e2e::Rect&)>& holds, e2e::Rect& seen) const
    {
        return e2e::waitUntil(
            [&] {
                const std::optional<e2e::Rect> inside = viewer->inside();
                seen = inside.value_or(e2e::Rect{});
                return inside && holds(*inside);
            },
            showTime);
    }

    _XDisplay* display() const { return compositor.xServer().connection(); }

    e2e::Compositor compositor;
    e2e::ErrorOutput errors;
    std::unique_ptr<e2e::WaylandViewer> viewer;
    e2e::Rect start;  // the window's inside at start
};

TEST_F(TitleBarTest, ADoubleClickOnTheCaptionMaximisesAndAnotherRestores)
{
    clickAt(captionAt(start));
    clickAt(captionAt(start));
    // Weston may show a frame of the maximised picture where the window was before it moves the
    // window: the caption is clicked once the window has come to the output's left edge.
    e2e::Rect seen;
    ASSERT_TRUE(insideComes(
        [&](const e2e::Rect& inside) { return inside.x == 0 && inside.width > start.width + 100; },
        seen))
        << "not maximised: " << seen.width << " x " << seen.height << " at " << seen.x;
    EXPECT_TRUE(e2e::showsConeInMiddle(*viewer->capture()));
    clickAt(captionAt(seen));
    clickAt(captionAt(seen));
    ASSERT_TRUE(insideComes(
        [&](const e2e::Rect& inside) {
            return inside.width == start.width && inside.height == start.height;
        },
        seen))
        << "not restored: " << seen.width << " x " << seen.height;
    EXPECT_EQ(errors.text(), "");
}

// The drag goes toward the output's middle, so that the window stays wholly on it.
TEST_F(TitleBarTest, ADragOnTheCaptionMovesTheWindowAndKeepsItsSize)
{
    const e2e::Point from = captionAt(start);
    const int dx = start.x + start.width / 2 < e2e::Compositor::width / 2 ? 60 : -60;
    const int dy = start.y + start.height / 2 < e2e::Compositor::height / 2 ? 40 : -40;
    drag(from, {from.x + dx, from.y + dy});
    e2e::Rect seen;
    EXPECT_TRUE(insideComes(
        [&](const e2e::Rect& inside) {
            return std::abs(inside.x - (start.x + dx)) <= 2 &&
                   std::abs(inside.y - (start.y + dy)) <= 2;
        },
        seen))
        << "at " << seen.x << ", " << seen.y << " from " << start.x << ", " << start.y;
    EXPECT_EQ(seen.width, start.width);
    EXPECT_EQ(seen.height, start.height);
    EXPECT_EQ(errors.text(), "");
}

// The window's inside takes the size the drag gives it: the driver took the compositor's size,
// which it hands the program as WM_SIZE, and the picture is stretched over the new size.
TEST_F(TitleBarTest, DragsOnTheRightEdgeAndTheBottomRightCornerResizeTheWindow)
{
    const int right = start.x + start.width + 4;
    drag({right, start.y + start.height / 2}, {right + 80, start.y + start.height / 2});
    e2e::Rect seen;
    ASSERT_TRUE(insideComes(
        [&](const e2e::Rect& inside) { return std::abs(inside.width - (start.width + 80)) <= 2; },
        seen))
        << "the right edge left it " << seen.width << " wide";
    EXPECT_EQ(seen.height, start.height);

    const e2e::Rect widened = seen;
    const e2e::Point corner{widened.x + widened.width + 4, widened.y + widened.height + 4};
    drag(corner, {corner.x - 100, corner.y - 60});
    ASSERT_TRUE(insideComes(
        [&](const e2e::Rect& inside) {
            return std::abs(inside.width - (widened.width - 100)) <= 2 &&
                   std::abs(inside.height - (widened.height - 60)) <= 2;
        },
        seen))
        << "the corner left it " << seen.width << " x " << seen.height;
    EXPECT_TRUE(e2e::eventually(
        [&] { return viewer->capture(); },
        [](const e2e::Image& image) { return e2e::showsConeInMiddle(image); }, showTime));
    EXPECT_EQ(errors.text(), "");
}

TEST_F(TitleBarTest, HoveringAButtonChangesItsLookAndLeavingItChangesItBack)
{
    const bar::FrameLayout layout = layoutAbove(start);
    const present::Rect& close = *layout.buttons[static_cast<int>(bar::Button::close)];
    const e2e::Point corner = onOutput(start, layout, close.x, close.y);
    const e2e::Rect area{corner.x, corner.y, close.width, close.height};
    moveTo({start.x + start.width / 2, start.y + start.height / 2});
    const e2e::Image before = compositor.screen(area);
    moveTo(buttonAt(start, bar::Button::close));
    // Weston draws its own pointer over the button too: the look must change beyond it, in the
    // button's left half, which the pointer at its middle leaves alone.
    const e2e::Rect leftHalf{area.x, area.y, area.width / 2 - 2, area.height};
    const e2e::Image leftBefore = e2e::crop(before, 0, 0, leftHalf.width, leftHalf.height);
    EXPECT_TRUE(e2e::waitUntil([&] { return compositor.screen(leftHalf) != leftBefore; }, showTime))
        << "the close button looks the same under the pointer";
    moveTo({start.x + start.width / 2, start.y + start.height / 2});
    EXPECT_TRUE(e2e::waitUntil([&] { return compositor.screen(area) == before; }, showTime))
        << "the close button does not look as before once the pointer left";
    EXPECT_EQ(errors.text(), "");
}

// The title is drawn in the title bar's dark text colour on its light colour, both ours.
TEST_F(TitleBarTest, TheTitleIsDrawnInTheBar)
{
    if (!std::filesystem::exists(bar::titleFontPath))
        GTEST_SKIP() << "fonts-dejavu-core is not installed: the bar has no text";
    const bar::FrameLayout layout = layoutAbove(start);
    const e2e::Point corner = onOutput(start, layout, layout.title.x, layout.title.y);
    // The compositor may show the window's first frame before the bar's.
    const e2e::Rect area{corner.x, corner.y, layout.title.width, layout.title.height};
    const auto darkPixels = [&] {
        int dark = 0;
        for (std::uint32_t pixel : compositor.screen(area).pixels)
            dark += (pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60 &&
                    ((pixel >> 16) & 0xFF) < 0x60;
        return dark;
    };
    EXPECT_TRUE(e2e::waitUntil([&] { return darkPixels() > 200; }, showTime))
        << "no title text in the bar";
    EXPECT_EQ(errors.text(), "");
}

// Weston places a new window at random within its output's work area, below its panel, by what
// it takes the window to be. Our bar must be part of that on every start: the whole bar, buttons
// and all, begins below the panel, where a click reaches it. Each start is on a fresh weston.
TEST(TitleBarPlacement, OnEveryStartOnAFreshWestonTheBarBeginsBelowThePanel)
{
    for (int start = 0; start < 16; ++start) {
        const e2e::Compositor compositor({}, 1, {}, true);
        e2e::ErrorOutput errors;
        const e2e::WaylandViewer viewer(compositor, CONEVIEW_BINARY,
                                        std::vector<std::string>{"ASAN_OPTIONS=detect_leaks=0"},
                                        std::vector{std::pair{errors.fd(), 2}});
        const std::optional<e2e::Rect> inside = viewer.inside();
        ASSERT_TRUE(inside) << "start " << start << ": the viewer's window is not to be seen";
        const int barTop = inside->y - bar::barHeight;
        EXPECT_GE(barTop, e2e::panelHeight)
            << "start " << start << ": the bar begins at " << barTop;
        if (barTop < e2e::panelHeight) {
            std::filesystem::create_directories("e2e-failures");
            writePng("e2e-failures/TitleBarPlacement.start" + std::to_string(start) + ".png",
                     compositor.screen());
        }
        EXPECT_EQ(errors.text(), "");
    }
}

}  // namespace
