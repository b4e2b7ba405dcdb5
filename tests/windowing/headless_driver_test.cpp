// The headless window system on its own: what its window manager reports when a window's state is
// changed, what injected events do to a window, and the ages and pixels of its backend's buffer.
#include "geometry_printers.h"
#include "headless/headless_backend.h"
#include "headless/headless_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace windowing {
namespace {

using Kind = WindowEvent::Kind;
using present::Buffer;
using present::PixelTarget;
using present::Rect;

// An event as the tests compare them: what it is, its window, and its size or state.
struct Seen {
    Kind kind;
    WindowId window;
    // Filled only for a resize; an empty size for every other kind.
    ClientSize size;
    // Filled only for a state change; normal for every other kind.
    WindowState state;

    // Compares all four members, which works only because takeSeen() sets the ones that do not
    // apply to fixed values.
    bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out)
{
    *out << "{kind " << static_cast<int>(seen.kind) << ", window " << seen.window << ", "
         << seen.size.width << "x" << seen.size.height << ", state " << static_cast<int>(seen.state)
         << "}";
}

// Drains the driver's queue, so a second call returns only what was reported in between. Fields
// that mean nothing for a kind are replaced by defaults, which lets the expected lists leave them
// out.
std::vector<Seen> takeSeen(HeadlessDriver& driver)
{
    std::vector<Seen> seen;
    driver.takeEvents([&](const WindowEvent& e) {
        seen.push_back({e.kind, e.window, e.kind == Kind::resized ? e.size : ClientSize{},
                        e.kind == Kind::stateChanged ? e.state : WindowState::normal});
    });
    return seen;
}

// The size the windows start with, and the one a maximised window must return to.
constexpr ClientSize made{300, 200};

struct StateCase {
    const char* name;
    std::vector<WindowState> before;  // set first, their events ignored
    WindowState asked;
    std::vector<Seen> reported;  // for window 1
    ClientSize size;             // after
    // Whether the serial of the window's contents must change, that is, whether what was drawn
    // before is gone.
    bool losesPixels;
};

TEST(HeadlessWindowManager, ReportsWhatAStateChangeDid)
{
    using enum WindowState;
    // Showing and hiding report nothing. Maximising and restoring from it report the state first
    // and the new size second. Minimising keeps the serial; it is the restore that changes it.
    const std::vector<StateCase> cases = {
        {"show", {}, normal, {}, made, true},
        {"hide", {normal}, hidden, {}, made, false},
        {"minimise", {normal}, minimised, {{Kind::stateChanged, 1, {}, minimised}}, made, false},
        {"restore from minimised",
         {normal, minimised},
         normal,
         {{Kind::stateChanged, 1, {}, normal}},
         made,
         true},
        {"maximise",
         {normal},
         maximised,
         {{Kind::stateChanged, 1, {}, maximised},
          {Kind::resized, 1, headless::maximisedSize, normal}},
         headless::maximisedSize,
         true},
        {"restore from maximised",
         {normal, maximised},
         normal,
         {{Kind::stateChanged, 1, {}, normal}, {Kind::resized, 1, made, normal}},
         made,
         true},
        {"the same state again", {normal}, normal, {}, made, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessDriver driver;
        // A new driver for each case makes the window's id 1, which the expected events name.
        const WindowId window = driver.createWindow({"t", made, {}, true});
        ASSERT_EQ(window, 1u);
        for (const WindowState state : c.before)
            driver.setWindowState(window, state);
        // Drops the events of the preparing steps, so that only those of the asked change are
        // compared.
        takeSeen(driver);
        // Compared before and after, not with a fixed number, since the preparing steps may have
        // moved it already.
        const std::uint64_t serial = driver.findWindow(window)->contents->serial();

        driver.setWindowState(window, c.asked);
        EXPECT_EQ(takeSeen(driver), c.reported);
        EXPECT_EQ(driver.findWindow(window)->info.state, c.asked);
        EXPECT_EQ(driver.clientSize(window), c.size);
        EXPECT_EQ(driver.findWindow(window)->contents->serial() != serial, c.losesPixels);
    }
}

TEST(HeadlessWindowManager, InjectedEventsChangeTheirWindowAndArriveInOrder)
{
    HeadlessDriver driver;
    const WindowId window = driver.createWindow({"t", made, {}, true});
    // Uses up id 2; the next window must get 3.
    driver.destroyWindow(driver.createWindow({"gone", made, {}, false}));
    EXPECT_EQ(driver.createWindow({"t", made, {}, true}), 3u) << "ids are never reused";

    driver.inject({.kind = Kind::resized, .window = window, .size = {640, 480}});
    driver.inject({.kind = Kind::stateChanged, .window = window, .state = WindowState::maximised});
    // Names the window already destroyed: the event must still be delivered, as injected.
    driver.inject({.kind = Kind::closeRequested, .window = 2});
    driver.inject({.kind = Kind::quitRequested});
    // Checked before the events are taken, because inject() itself changes the window. The size
    // stays 640x480: an injected maximise changes only the state, unlike setWindowState(), which
    // also resizes.
    EXPECT_EQ(driver.clientSize(window), (ClientSize{640, 480}));
    EXPECT_EQ(driver.findWindow(window)->info.state, WindowState::maximised);
    EXPECT_EQ(driver.findWindow(window)->contents->serial(), 2u);
    EXPECT_EQ(takeSeen(driver), (std::vector<Seen>{
                                    {Kind::resized, window, {640, 480}, WindowState::normal},
                                    {Kind::stateChanged, window, {}, WindowState::maximised},
                                    {Kind::closeRequested, 2, {}, WindowState::normal},
                                    {Kind::quitRequested, 0, {}, WindowState::normal},
                                }));
    EXPECT_TRUE(takeSeen(driver).empty());
}

// Presents one frame of a single colour whose damage is `damage`; the buffer's age.
int presentFrame(HeadlessBackend& backend, std::uint32_t pixel, const Rect& damage)
{
    std::string failure;
    const std::optional<Buffer> buffer = backend.acquire(1, 1, failure);
    EXPECT_TRUE(buffer) << failure;
    // A window that is hidden or minimised gives a buffer without pixels, which is not a failure.
    // The frame is then skipped and -1 stands for "no age".
    if (!buffer || !buffer->pixels.pixels)
        return -1;
    const PixelTarget& target = buffer->pixels;
    // Fills the whole buffer, not just the damage, so that a pixel changed outside the damage can
    // only come from show().
    std::fill_n(target.pixels, target.pitch * target.height, pixel);
    const Rect rects[] = {damage};
    EXPECT_TRUE(backend.show(rects, 1, failure)) << failure;
    return buffer->age;
}

TEST(HeadlessBackend, KeepsItsBufferUntilTheSizeChangesAndShowsOnlyTheDamage)
{
    HeadlessDriver driver;
    const WindowId window = driver.createWindow({"t", {4, 2}, {}, true});
    HeadlessBackend backend(driver, window, driver.findWindow(window)->contents);
    EXPECT_EQ(presentFrame(backend, 0x111111, {0, 0, 4, 2}), -1) << "a hidden window has none";
    EXPECT_TRUE(driver.findWindow(window)->shown.pixels.empty());

    driver.setWindowState(window, WindowState::normal);
    // Age 0 means that the buffer holds no earlier frame. The damage is x, y, width, height: 2 by
    // 1 pixels from (1, 0), so in the 4x2 window only indices 1 and 2 change and the other six
    // keep the lost colour.
    EXPECT_EQ(presentFrame(backend, 0x222222, {1, 0, 2, 1}), 0);
    const std::uint32_t lost = headless::lostPixel;
    EXPECT_EQ(driver.findWindow(window)->shown.pixels,
              (std::vector<std::uint32_t>{lost, 0x222222, 0x222222, lost, lost, lost, lost, lost}));
    // A 9x9 damage at (3, 1) reaches past the window and is clipped to its last pixel. Age 1 says
    // the buffer still holds the previous frame, and (1, 0) must keep that frame's colour.
    EXPECT_EQ(presentFrame(backend, 0xAB333333, {3, 1, 9, 9}), 1) << "the same buffer";
    EXPECT_EQ(driver.findWindow(window)->shown.at(3, 1), 0x333333u) << "the unused byte is zero";
    EXPECT_EQ(driver.findWindow(window)->shown.at(1, 0), 0x222222u);

    // The resize makes the backend start a new buffer, so the age falls back to 0 and the shown
    // picture has 2 * 2 = 4 pixels.
    driver.inject({.kind = Kind::resized, .window = window, .size = {2, 2}});
    EXPECT_EQ(presentFrame(backend, 0x444444, {0, 0, 2, 2}), 0) << "a new size";
    EXPECT_EQ(driver.findWindow(window)->shown.pixels, std::vector<std::uint32_t>(4, 0x444444));
    driver.setWindowState(window, WindowState::minimised);
    EXPECT_EQ(presentFrame(backend, 0x555555, {0, 0, 2, 2}), -1) << "a minimised window has none";
}

TEST(HeadlessBackend, RefusesABufferLargerThanAnyWindow)
{
    HeadlessDriver driver;
    const WindowId window = driver.createWindow({"t", {40000, 10}, {}, true});
    // Shown first, since a hidden window gets no pixels in any case. Creating and showing a window
    // this wide succeeds; the refusal comes from acquire(), with the size in its message.
    driver.setWindowState(window, WindowState::normal);
    std::string failure;
    EXPECT_FALSE(HeadlessBackend(driver, window, driver.findWindow(window)->contents)
                     .acquire(1, 1, failure));
    EXPECT_EQ(failure, "a 40000x10 window is larger than any buffer it gives");
}

}  // namespace
}  // namespace windowing
