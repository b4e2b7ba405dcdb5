// Counts, for each SDL window, what changed its pixels: each frame presented, and each time the
// window system may have lost them (a new surface, a resize, an exposure, a restore). A presenter
// compares the count with its own to know whether the window still shows its last frame.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace present {

// The window's count; 0 until something changed its pixels.
std::uintptr_t contentsSerial(SDL_Window* window);

// Counts a change of the window's pixels; returns the new count.
std::uintptr_t countContentsChange(SDL_Window* window);

// Makes every report of a window's lost pixels count the moment SDL makes it, before the event
// waits in SDL's queue.
void watchWindowContents();

}  // namespace present
