// What the pointer does on the frame: the buttons' hovered and pressed looks, and the requests
// that presses, moves and releases make. A press on the caption that then moves starts a move, so
// that two presses in quick succession can still maximise and restore; a button acts when it is
// released over itself; an edge or corner starts a resize at its press; a right press on the
// caption asks for the window menu. Pure: the caller turns the actions into requests and finds
// the part under the pointer (frame_layout.h). No touch, no tablets, no keyboard.
#pragma once

#include "frame_layout.h"

#include <cstdint>

namespace windowing::title_bar {

enum class Action : std::uint8_t {
    none,
    move,        // the compositor moves the window with the pointer
    resize,      // the compositor resizes it by `edge`
    windowMenu,  // the compositor's window menu, at the pointer
    minimise,
    toggleMaximise,  // maximise, or restore a maximised window
    close,
};

struct PointerAction {
    Action action = Action::none;
    Part edge = Part::none;  // for a resize

    bool operator==(const PointerAction&) const = default;
};

enum class PointerButton : std::uint8_t { left, right, other };

// Two presses on the caption at most this far apart in time (ms) and place (logical pixels)
// maximise or restore; a held caption moves the window once the pointer has moved this far.
inline constexpr std::uint32_t doubleClickMilliseconds = 400;
inline constexpr double doubleClickDistance = 6.0;
inline constexpr double dragDistance = 3.0;

class FramePointer {
public:
    // The pointer moved to (x, y), over `part`.
    PointerAction moved(Part part, double x, double y);
    // A button went down at the pointer's place; `time` in milliseconds, as the compositor counts.
    PointerAction pressed(PointerButton button, std::uint32_t time);
    PointerAction released(PointerButton button);
    // The pointer left the frame, or the compositor took it for a move or resize.
    void left();

    // The button under the pointer and the one held down over itself, for the look.
    Part hoveredButton() const;
    Part pressedButton() const;

private:
    Part part_ = Part::none;
    double x_ = 0;
    double y_ = 0;
    Part held_ = Part::none;  // the button or caption a left press went down on
    double heldX_ = 0;
    double heldY_ = 0;
    bool lastPressOnCaption_ = false;  // for a double click
    std::uint32_t lastPressTime_ = 0;
    double lastPressX_ = 0;
    double lastPressY_ = 0;
};

// The X cursor name that shows over a part (the cursor themes' names).
const char* cursorName(Part part);

}  // namespace windowing::title_bar
