/*
 * Turns pointer events into window actions through a small state machine. moved records the part
 * and place that a later press or release acts on, so it must run before them. A left press on a
 * button or the caption is held until a release, a drag, another press or the pointer's leaving
 * ends it, and the last caption press is remembered apart from that to recognise a double click.
 */
#include "frame_pointer.h"

#include <array>
#include <cmath>

namespace windowing::title_bar {
namespace {

bool isButton(Part part)
{
    return part == Part::minimise || part == Part::maximise || part == Part::close;
}

// What releasing a button over itself asks for.
Action actionOf(Part button)
{
    switch (button) {
    case Part::minimise:
        return Action::minimise;
    case Part::maximise:
        return Action::toggleMaximise;
    case Part::close:
        return Action::close;
    default:
        return Action::none;
    }
}

}  // namespace

PointerAction FramePointer::moved(Part part, double x, double y)
{
    part_ = part;
    x_ = x;
    y_ = y;
    if (held_ == Part::caption && std::hypot(x - heldX_, y - heldY_) >= dragDistance) {
        // Letting go of the caption here makes one drag ask for one move; forgetting the press
        // keeps the next one from counting as a double click.
        held_ = Part::none;
        lastPressOnCaption_ = false;
        return {Action::move};
    }
    return {};
}

PointerAction FramePointer::pressed(PointerButton button, std::uint32_t time)
{
    if (button == PointerButton::right) {
        held_ = Part::none;
        return part_ == Part::caption ? PointerAction{Action::windowMenu} : PointerAction{};
    }
    if (button != PointerButton::left)
        return {};
    // The unsigned difference survives the clock's wrap: from 4294967196 to 100 is 200 ms.
    const bool second = part_ == Part::caption && lastPressOnCaption_ &&
                        time - lastPressTime_ <= doubleClickMilliseconds &&
                        std::hypot(x_ - lastPressX_, y_ - lastPressY_) <= doubleClickDistance;
    // A press that completed a double click does not start another: of presses at 0, 200 and 400
    // ms, the second alone toggles.
    lastPressOnCaption_ = part_ == Part::caption && !second;
    lastPressTime_ = time;
    lastPressX_ = x_;
    lastPressY_ = y_;
    held_ = Part::none;
    if (second)
        return {Action::toggleMaximise};
    if (resizes(part_))
        return {Action::resize, part_};
    if (part_ == Part::caption || isButton(part_)) {
        held_ = part_;
        heldX_ = x_;
        heldY_ = y_;
    }
    return {};
}

PointerAction FramePointer::released(PointerButton button)
{
    if (button != PointerButton::left)
        return {};
    const Part held = held_;
    held_ = Part::none;
    return isButton(held) && part_ == held ? PointerAction{actionOf(held)} : PointerAction{};
}

void FramePointer::left()
{
    part_ = Part::none;
    held_ = Part::none;
}

Part FramePointer::hoveredButton() const
{
    return isButton(part_) ? part_ : Part::none;
}

Part FramePointer::pressedButton() const
{
    // Sliding off a held button drops its pressed look, and sliding back restores it.
    return isButton(held_) && part_ == held_ ? held_ : Part::none;
}

const char* cursorName(Part part)
{
    // Indexed by Part's value, so the order must follow the enum: topLeft is 10,
    // "top_left_corner".
    static constexpr std::array<const char*, 14> names = {
        "left_ptr",           "left_ptr",
        "left_ptr",           "left_ptr",
        "left_ptr",           "left_ptr",
        "top_side",           "bottom_side",
        "left_side",          "right_side",
        "top_left_corner",    "top_right_corner",
        "bottom_left_corner", "bottom_right_corner",
    };
    return names[static_cast<std::size_t>(part)];
}

}  // namespace windowing::title_bar
