// The pointer on our title bar, as scripts of moves, presses and releases and the requests they
// make: a held caption moves once the pointer moves, so a double click maximises; buttons act on
// release over themselves; edges resize at their press; a right press asks for the window menu.
#include "title_bar/frame_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace windowing::title_bar;

// One step of a script, and what it must ask for.
struct Step {
    // The kind decides which of the fields below the runner reads. The others keep their defaults.
    enum class Kind { move, press, release, rightPress, leave } kind;
    Part part = Part::none;  // for a move
    double x = 0;
    std::uint32_t time = 0;  // for a press
    // An empty action means that the step must ask for nothing, so a script states only the steps
    // that do ask.
    PointerAction expected{};
};

// These small builders fill in the fields a kind does not use, so a script reads as a plain list
// of events.
Step move(Part part, double x, PointerAction expected = {})
{
    return {Step::Kind::move, part, x, 0, expected};
}
Step press(std::uint32_t time, PointerAction expected = {})
{
    return {Step::Kind::press, Part::none, 0, time, expected};
}
Step release(PointerAction expected = {})
{
    return {Step::Kind::release, Part::none, 0, 0, expected};
}
// Takes no time, because the runner gives a right press a time of 0.
Step rightPress(PointerAction expected = {})
{
    return {Step::Kind::rightPress, Part::none, 0, 0, expected};
}
Step leave()
{
    return {Step::Kind::leave};
}

// The name goes into the failure message with the step's index, as the scripts all run within one
// test.
struct Script {
    std::string name;
    std::vector<Step> steps;
};

TEST(TitleBarPointer, EachScriptAsksForWhatItShould)
{
    // A held caption asks for its move only once the pointer has gone far enough from the press:
    // in the first script 1 pixel is too little, 3 are enough, and going on to 10 does not ask
    // again.
    const PointerAction moveWindow{Action::move};
    // A double click acts at its second press. 300 ms apart counts, 401 ms does not, and neither
    // do presses 7 pixels apart. A double click uses up both presses, so a third, 200 ms later,
    // starts afresh. Times are subtracted as unsigned numbers: from 0xFFFFFF00 to 0x40 is 0x140,
    // or 320 ms, across the wrap. Leaving the frame drops a held press, so coming back to the
    // button and releasing does nothing.
    const std::vector<Script> scripts = {
        {"a press on the caption that moves starts a move, once",
         {move(Part::caption, 100), press(0), move(Part::caption, 101),
          move(Part::caption, 103, moveWindow), move(Part::caption, 110), release()}},
        {"a click on the caption asks for nothing",
         {move(Part::caption, 100), press(0), release()}},
        {"a double click maximises, a third click does not",
         {move(Part::caption, 100), press(1000), release(), press(1300, {Action::toggleMaximise}),
          release(), press(1500), release()}},
        {"two clicks too far apart in time",
         {move(Part::caption, 100), press(1000), release(), press(1401), release()}},
        {"two clicks too far apart in place",
         {move(Part::caption, 100), press(1000), release(), move(Part::caption, 107), press(1100),
          release()}},
        {"the compositor's clock wraps between the clicks",
         {move(Part::caption, 100), press(0xFFFFFF00u), release(),
          press(0x40u, {Action::toggleMaximise})}},
        {"a button acts on release over itself",
         {move(Part::close, 0), press(0), release({Action::close})}},
        {"maximise and minimise",
         {move(Part::maximise, 0), press(0), release({Action::toggleMaximise}),
          move(Part::minimise, 0), press(10), release({Action::minimise})}},
        {"a button released elsewhere does nothing",
         {move(Part::close, 0), press(0), move(Part::caption, 30), release()}},
        {"pressed on one button, released on another",
         {move(Part::minimise, 0), press(0), move(Part::close, 40), release()}},
        {"a button left and come back to still acts",
         {move(Part::close, 0), press(0), move(Part::caption, 40), move(Part::close, 0),
          release({Action::close})}},
        {"a button pressed and then the pointer leaves the frame",
         {move(Part::close, 0), press(0), leave(), move(Part::close, 0), release()}},
        {"a press on a button then a move does not move the window",
         {move(Part::close, 0), press(0), move(Part::close, 10), release({Action::close})}},
        {"an edge resizes at its press",
         {move(Part::bottomRight, 0), press(0, {Action::resize, Part::bottomRight}), release()}},
        {"every edge and corner",
         {move(Part::top, 0), press(0, {Action::resize, Part::top}), move(Part::left, 0),
          press(1000, {Action::resize, Part::left}), move(Part::topRight, 0),
          press(2000, {Action::resize, Part::topRight})}},
        {"a right press on the caption asks for the window menu",
         {move(Part::caption, 0), rightPress({Action::windowMenu}), move(Part::close, 0),
          rightPress()}},
        {"a press over the client area asks for nothing",
         {move(Part::client, 0), press(0), move(Part::client, 50), release()}},
        {"a caption press, then a leave, then a move does not move",
         {move(Part::caption, 0), press(0), leave(), move(Part::caption, 50), release()}},
    };
    for (const Script& script : scripts) {
        // Each script gets a new pointer, so no held button or earlier click carries over from the
        // script before.
        FramePointer pointer;
        int index = 0;
        for (const Step& step : script.steps) {
            // Reset for each step, so a leave, which assigns nothing, compares as having asked for
            // nothing.
            PointerAction got{};
            switch (step.kind) {
            case Step::Kind::move:
                // The height stays at -18, in the middle of the bar, so distances in the scripts
                // come from x alone. The part is passed in and not worked out from the position,
                // which keeps these tests independent of the layout.
                got = pointer.moved(step.part, step.x, -18);
                break;
            case Step::Kind::press:
                got = pointer.pressed(PointerButton::left, step.time);
                break;
            case Step::Kind::release:
                got = pointer.released(PointerButton::left);
                break;
            case Step::Kind::rightPress:
                got = pointer.pressed(PointerButton::right, 0);
                break;
            case Step::Kind::leave:
                // Leaving gives no request to check. Its effect shows in the steps after it.
                pointer.left();
                break;
            }
            EXPECT_EQ(got.action, step.expected.action) << script.name << ", step " << index;
            // The edge is checked for the other actions too, so one that is not a resize must
            // leave it at its default.
            EXPECT_EQ(got.edge, step.expected.edge) << script.name << ", step " << index;
            ++index;
        }
    }
}

// Follows one pointer through a whole press, so the order of the calls matters: each check depends
// on the state the earlier ones left.
TEST(TitleBarPointer, AButtonLooksHoveredAndPressedOnlyWhileThePointerIsOverIt)
{
    FramePointer pointer;
    pointer.moved(Part::close, 0, -18);
    EXPECT_EQ(pointer.hoveredButton(), Part::close);
    EXPECT_EQ(pointer.pressedButton(), Part::none);
    pointer.pressed(PointerButton::left, 0);
    EXPECT_EQ(pointer.pressedButton(), Part::close);
    // Moving off the button hides the pressed look but does not forget the press.
    pointer.moved(Part::caption, 50, -18);
    EXPECT_EQ(pointer.hoveredButton(), Part::none);
    EXPECT_EQ(pointer.pressedButton(), Part::none);
    pointer.moved(Part::close, 0, -18);
    // Coming back shows it pressed again with no new press, which matches the script where a
    // release after such a detour still acts.
    EXPECT_EQ(pointer.pressedButton(), Part::close);
    pointer.released(PointerButton::left);
    // The release ends the press although the pointer is still over the button.
    EXPECT_EQ(pointer.pressedButton(), Part::none);
    // Leaving clears the hover without a move to some other part, so no button stays lit after the
    // pointer has gone.
    pointer.left();
    EXPECT_EQ(pointer.hoveredButton(), Part::none);
}

// The names are those of the usual X cursor themes, so they must match to the letter. EXPECT_STREQ
// compares the characters, where EXPECT_EQ would compare the pointers.
TEST(TitleBarPointer, EdgesShowTheirResizeCursorAndTheBarTheArrow)
{
    EXPECT_STREQ(cursorName(Part::caption), "left_ptr");
    EXPECT_STREQ(cursorName(Part::close), "left_ptr");
    EXPECT_STREQ(cursorName(Part::top), "top_side");
    EXPECT_STREQ(cursorName(Part::right), "right_side");
    EXPECT_STREQ(cursorName(Part::bottomRight), "bottom_right_corner");
    EXPECT_STREQ(cursorName(Part::topLeft), "top_left_corner");
}

}  // namespace
