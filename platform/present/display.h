// What the presentation layer's own files know of the window-system connection beyond its public
// interface.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace present {

// Whether SDL's video runs on a Wayland compositor.
bool usesWayland();

// Whether the window is shown (not hidden); a minimised window counts as shown.
bool isShown(SDL_Window* window);

// The window's size in pixels where a frame drawn now would show; nothing for a hidden or empty
// window.
std::optional<SDL_Point> showingSize(SDL_Window* window);

// Whether the window layer said the window is minimised.
bool isMinimised(SDL_Window* window);

// The refresh period of the display the window is on: its exact mode from RandR on X11, else the
// rate SDL gives (a whole number of Hz), else 60 Hz.
std::chrono::steady_clock::duration refreshPeriod(SDL_Window* window);

// The time now on CLOCK_MONOTONIC, the clock of the frame log, in nanoseconds.
std::int64_t monotonicNanoseconds();

// Ends the process at once with one line on stderr, when the connection to the window system
// (`what`, e.g. "the X display") is lost: clean-up would only talk to the lost connection again.
[[noreturn]] void leaveForLostDisplay(std::string_view what);

// Ends the process at once with one line on stderr that names the window system and the reason
// (`why`) it cannot show the window's pixels: the program never examines what Present returns, so
// a window that shows nothing must not run on.
[[noreturn]] void leaveForUnshowableWindow(std::string_view why);

}  // namespace present
