// The title bar's layout and hit-testing: which part of the frame lies under a point at scales 1,
// 1.5 and 2, floating and maximised, with buttons the compositor cannot act on left out, and a
// window narrower than its buttons.
#include "geometry_printers.h"
#include "title_bar/frame_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace windowing::title_bar;
using present::Rect;
using windowing::ClientSize;

// Builds layouts from requests and checks them two ways: by comparing rectangles, and by asking
// which part lies under a point. Points and the bands are in logical pixels from the client area's
// top left corner, so the bar has negative y. The bar, the title and the buttons are in device
// pixels from the top band's corner instead, which is shifted by the margin. The same logical
// points are tried at several scales, so a conversion error between the two systems shows up as a
// wrong part.
struct HitCase {
    double x;
    double y;
    Part part;
};

// The program's window: 784 x 561 client pixels. At scale 1 the buttons' slots lie at
// x 676-710 (minimise), 710-744 (maximise) and 744-778 (close), the bar at y -37 to 0.
const std::vector<HitCase> floatingWindow = {
    {400, 100, Part::client},    {0, 0, Part::client},           {783.9, 560.9, Part::client},
    {400, -18, Part::caption},   {400, -37, Part::caption},      {400, -0.1, Part::caption},
    {690, -18, Part::minimise},  {727, -18, Part::maximise},     {760, -18, Part::close},
    {744, -1, Part::close},      {777.9, -36, Part::close},      {778, -18, Part::caption},
    {675.9, -18, Part::caption}, {-5, 300, Part::left},          {790, 300, Part::right},
    {400, -40, Part::top},       {400, 565, Part::bottom},       {-5, -40, Part::topLeft},
    {5, -40, Part::topLeft},     {-5, -18, Part::topLeft},       {-5, -17, Part::left},
    {790, -40, Part::topRight},  {790, 560, Part::bottomRight},  {770, 565, Part::bottomRight},
    {763, 565, Part::bottom},    {-10, 570.9, Part::bottomLeft}, {-10.1, 300, Part::none},
    {794, 300, Part::none},      {400, -47.1, Part::none},       {400, 571, Part::none},
};

// The corners reach 20 pixels along each side: with the bar's top at -37, the left edge is still
// topLeft at y -18 and becomes left at -17. Rectangles include their left and top edges but not
// their right and bottom ones, so x -10 is in the frame and 794 is not.
TEST(TitleBarLayout, EachPointOfAFloatingWindowHitsItsPartAtEveryScale)
{
    for (double scale : {1.0, 1.5, 2.0}) {
        const FrameLayout layout = layoutFrame({.client = {784, 561}, .scale = scale});
        for (const HitCase& hit : floatingWindow)
            EXPECT_EQ(hitTest(layout, hit.x, hit.y), hit.part)
                << "(" << hit.x << ", " << hit.y << ") at scale " << scale;
    }
}

TEST(TitleBarLayout, AtFractionalScalesTheButtonsEndAtRoundedDevicePixels)
{
    // 785 wide at 1.5: the close slot runs from logical 745 + 10 of the top band, device 1132.5,
    // which rounds to 1133; the device pixel at 1132 is still the maximise button's.
    const FrameLayout layout = layoutFrame({.client = {785, 561}, .scale = 1.5});
    // Stops here if the close button is absent, since the next line dereferences it.
    ASSERT_TRUE(layout.buttons[2]);
    // Both ends are rounded and the size is their difference. The slot ends at (779 + 10) * 1.5 =
    // 1183.5, rounded to 1184, and 1184 - 1133 = 51. The bar's bottom at 47 * 1.5 = 70.5 becomes
    // 71, and 71 - 15 = 56.
    EXPECT_EQ(*layout.buttons[2], (Rect{1133, 15, 51, 56}));
    // Each point is scaled and falls in a whole device pixel: 745.34 gives 1133.01, the button's
    // first, 778.99 gives 1183.485, in its last, and 779.34 gives 1184.01, just past it.
    const std::vector<HitCase> cases = {{745.0, -18, Part::maximise},
                                        {745.34, -18, Part::close},
                                        {778.99, -18, Part::close},
                                        {779.34, -18, Part::caption}};
    for (const HitCase& hit : cases)
        EXPECT_EQ(hitTest(layout, hit.x, hit.y), hit.part) << hit.x;
}

TEST(TitleBarLayout, BandsAndBarAreInDevicePixelsOfTheirScale)
{
    const FrameLayout one = layoutFrame({.client = {784, 561}, .scale = 1.0});
    // The top band covers the side margins too: 784 + 2 * 10 = 804 wide and 37 + 10 = 47 high. The
    // left and right bands therefore start at y 0, and no two bands overlap.
    EXPECT_EQ(one.bands[0], (Rect{-10, -47, 804, 47}));
    EXPECT_EQ(one.bandPixels[0], (Rect{0, 0, 804, 47}));
    EXPECT_EQ(one.bands[1], (Rect{-10, 0, 10, 561}));
    EXPECT_EQ(one.bands[2], (Rect{784, 0, 10, 561}));
    EXPECT_EQ(one.bands[3], (Rect{-10, 561, 804, 10}));
    EXPECT_EQ(one.bar, (Rect{10, 10, 784, 37}));
    // The title begins 6 pixels inside the bar and ends at 680, 6 short of the minimise slot at
    // 676 + 10 = 686.
    EXPECT_EQ(one.title, (Rect{16, 10, 664, 37}));
    // The geometry is the window without its shadow: the client area and the bar, 561 + 37 = 598
    // high.
    EXPECT_EQ(one.geometry(), (Rect{0, -37, 784, 598}));

    const FrameLayout two = layoutFrame({.client = {784, 561}, .scale = 2.0});
    EXPECT_EQ(two.bandPixels[0], (Rect{0, 0, 1608, 94}));
    EXPECT_EQ(two.bandPixels[3], (Rect{0, 0, 1608, 20}));
    EXPECT_EQ(two.bar, (Rect{20, 20, 1568, 74}));
    EXPECT_EQ(two.cornerRadius, 16);
}

// The smallest rectangle that holds both.
Rect unite(const Rect& a, const Rect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left,
            std::max(a.y + a.height, b.y + b.height) - top};
}

// The geometry told to the compositor is where the bar is drawn and hit, down to the client area's
// bottom; the size the compositor gives for it back gives the same client area.
TEST(TitleBarLayout, TheWindowGeometryIsTheDrawnBarAndTheClientAreaAndGivesTheClientAreaBack)
{
    const auto inBar = [](Part part) { return part >= Part::caption && part <= Part::close; };
    const double rounding = 1e-9;  // of the division back to logical pixels
    for (const ClientSize client : {ClientSize{784, 561}, ClientSize{1920, 1043}, ClientSize{1, 1}})
        for (const bool floating : {true, false})
            for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
                const FrameLayout layout =
                    layoutFrame({.client = client, .scale = scale, .floating = floating});
                const Rect geometry = layout.geometry();
                const Rect& top = layout.bands[0];
                const std::string where = std::to_string(client.width) + "x" +
                                          std::to_string(client.height) + " at " +
                                          std::to_string(scale) + (floating ? " floating" : "");
                EXPECT_NEAR(geometry.x, top.x + layout.bar.x / scale, 0.5 / scale + rounding)
                    << where;
                EXPECT_NEAR(geometry.y, top.y + layout.bar.y / scale, 0.5 / scale + rounding)
                    << where;
                EXPECT_NEAR(geometry.width, layout.bar.width / scale, 1 / scale + rounding)
                    << where;
                EXPECT_EQ(geometry.y + geometry.height, client.height) << where;
                EXPECT_TRUE(inBar(hitTest(layout, 0, geometry.y))) << where;
                EXPECT_FALSE(inBar(hitTest(layout, 0, geometry.y - 0.5))) << where;
                EXPECT_EQ(clientUnderBar({geometry.width, geometry.height}), client) << where;
                // The extent is the bands' and the client area's bounds.
                const Rect extent = layout.extent();
                Rect bounds{0, 0, client.width, client.height};
                for (const Rect& band : layout.bands)
                    if (!band.empty())
                        bounds = unite(bounds, band);
                EXPECT_EQ(extent, bounds) << where;
            }
    // A geometry no taller than the bar still leaves a row of client area.
    EXPECT_EQ(clientUnderBar({300, 20}), (ClientSize{300, 1}));
}

TEST(TitleBarLayout, AMaximisedWindowHasTheBarAloneAndNoResizeBand)
{
    for (double scale : {1.0, 1.5, 2.0}) {
        const FrameLayout layout =
            layoutFrame({.client = {1920, 1043}, .scale = scale, .floating = false});
        // With no margin the top band is exactly the bar, so it starts at x 0 and not at -10.
        EXPECT_EQ(layout.bands[0], (Rect{0, -37, 1920, 37}));
        for (int band = 1; band < bandCount; ++band)
            EXPECT_TRUE(layout.bands[band].empty());
        EXPECT_EQ(layout.cornerRadius, 0);
        // One pixel outside the client area is already no part at all, where a floating window
        // would have a resize edge.
        EXPECT_EQ(hitTest(layout, -1, 300), Part::none);
        EXPECT_EQ(hitTest(layout, 100, -38), Part::none);
        EXPECT_EQ(hitTest(layout, 100, -37), Part::caption);
        EXPECT_EQ(hitTest(layout, 1900, -18), Part::close);
    }
}

TEST(TitleBarLayout, AFixedSizeWindowDoesNotResizeOrMaximise)
{
    const FrameLayout layout = layoutFrame({.client = {784, 561}, .resizable = false});
    EXPECT_EQ(hitTest(layout, -5, 300), Part::none);
    EXPECT_EQ(hitTest(layout, 790, 560), Part::none);
    // The buttons are indexed by kind, not by position, so the maximise entry is empty while
    // minimise takes its place on the bar.
    EXPECT_FALSE(layout.buttons[1]);
    EXPECT_EQ(hitTest(layout, 727, -18), Part::minimise);  // in the slot left free
}

TEST(TitleBarLayout, ButtonsTheCompositorCannotActOnAreLeftOut)
{
    struct Case {
        bool canMinimise;
        bool canMaximise;
        std::vector<Part> fromTheRight;  // the parts at the slots, right to left
    };
    const std::vector<Case> cases = {
        {true, true, {Part::close, Part::maximise, Part::minimise}},
        {false, true, {Part::close, Part::maximise, Part::caption}},
        {true, false, {Part::close, Part::minimise, Part::caption}},
        {false, false, {Part::close, Part::caption, Part::caption}},
    };
    for (const Case& test : cases) {
        const FrameLayout layout = layoutFrame({.client = {784, 561},
                                                .canMinimise = test.canMinimise,
                                                .canMaximise = test.canMaximise});
        // The points are the middles of the three slots from the right: 761, 727 and 693. A button
        // left out lets those to its left move over, so the gap always appears at the left end, as
        // caption.
        for (int slot = 0; slot < 3; ++slot)
            EXPECT_EQ(hitTest(layout, 761 - 34 * slot, -18), test.fromTheRight[slot])
                << test.canMinimise << test.canMaximise << " slot " << slot;
    }
}

TEST(TitleBarLayout, AWindowNarrowerThanItsButtonsKeepsTheCloseButtonWithinTheBar)
{
    struct Case {
        int width;
        int buttons;  // shown, from the right
    };
    // A slot is 34 wide with 6 at each end of the bar, so three buttons need 3 * 34 + 12 = 114,
    // two need 80 and one needs 46. Below 46 the close button stays and has to shrink or shift to
    // fit.
    for (const Case test : {Case{114, 3}, Case{113, 2}, Case{80, 2}, Case{79, 1}, Case{46, 1},
                            Case{39, 1}, Case{20, 1}, Case{1, 1}}) {
        for (double scale : {1.0, 1.5, 2.0}) {
            const FrameLayout layout = layoutFrame({.client = {test.width, 100}, .scale = scale});
            int shown = 0;
            // Here slot is the button's index, which partOf turns into the part expected under its
            // middle. Buttons that are not shown are passed over.
            for (int slot = 0; slot < buttonCount; ++slot) {
                const std::optional<Rect>& button = layout.buttons[slot];
                if (!button)
                    continue;
                ++shown;
                // Checked in device pixels, where rounding at scale 1.5 could push a button past
                // the bar's end.
                EXPECT_GE(button->x, layout.bar.x) << test.width << " at " << scale;
                EXPECT_LE(button->x + button->width, layout.bar.x + layout.bar.width);
                // Its middle, back in logical pixels from the client area's corner.
                const double x = (button->x + button->width / 2.0) / scale - layout.margin;
                EXPECT_EQ(hitTest(layout, x, -18), partOf(static_cast<Button>(slot)))
                    << test.width << " at " << scale;
            }
            EXPECT_EQ(shown, test.buttons) << test.width << " at " << scale;
            EXPECT_TRUE(layout.buttons[2]);
            // At 20 wide a single 34 pixel slot is already wider than the bar, so the title's
            // width must stop at zero and not go negative.
            EXPECT_GE(layout.title.width, 0);
        }
    }
}

}  // namespace
