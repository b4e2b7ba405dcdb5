// What the X11 driver tells the window manager about a window, as the ICCCM lays the properties
// out: the size hints (WM_NORMAL_HINTS), the window-manager hints (WM_HINTS) and a title in the
// Latin-1 that WM_NAME is read in. Pure functions, so that the layouts can be tested alone. No
// aspect ratios, size increments or icons.
#pragma once

#include <window_system.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace windowing {

// The ICCCM's window states, as WM_STATE, WM_HINTS and WM_CHANGE_STATE give them.
enum IcccmState : std::uint32_t { withdrawnState = 0, normalState = 1, iconicState = 3 };

// The fields of WM_SIZE_HINTS, in the order the property holds them.
enum SizeHintsField : std::size_t {
    sizeHintsFlags,
    sizeHintsX,
    sizeHintsY,
    sizeHintsWidth,
    sizeHintsHeight,
    sizeHintsMinWidth,
    sizeHintsMinHeight,
    sizeHintsMaxWidth,
    sizeHintsMaxHeight,
    sizeHintsGravity = 17,
    sizeHintsLength,
};

// The flags of WM_SIZE_HINTS.
enum SizeHintsFlag : std::uint32_t {
    userPosition = 1 << 0,     // USPosition
    programPosition = 1 << 2,  // PPosition
    minimumSize = 1 << 4,      // PMinSize
    maximumSize = 1 << 5,      // PMaxSize
    windowGravity = 1 << 9,    // PWinGravity
};

constexpr std::uint32_t northWestGravity = 1;

// WM_NORMAL_HINTS for a new window: the position where one is given, as the user's and the
// program's, with the frame's top-left corner there (north-west gravity); the size as the least
// and the most where the window may not be resized.
std::array<std::uint32_t, sizeHintsLength> normalHints(const WindowRequest& request);

// WM_HINTS: the window takes the keyboard focus when clicked (InputHint), and shows first in
// `initial` state (StateHint), normal or iconic.
std::array<std::uint32_t, 9> windowManagerHints(IcccmState initial);

// The title for WM_NAME, whose STRING type is Latin-1: characters beyond it (and malformed UTF-8)
// become '?'.
std::string latin1Of(std::string_view utf8);

}  // namespace windowing
