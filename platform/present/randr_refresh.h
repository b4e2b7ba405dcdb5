// The exact refresh rate of the monitor an X11 window is on, from RandR: the current mode's dot
// clock ÷ (htotal × vtotal), e.g. 59.94 Hz, where SDL rounds it to an integer. Asked on SDL's own
// connection, a few round trips each time. No notice of mode changes.
#pragma once

#include <SDL.h>

#include <optional>

namespace present {

// The refresh rate in Hz of the CRTC under the window's centre, else of the first CRTC that shows
// a mode; nothing when the window is not on X11, the server has no RandR 1.3, or the mode gives
// no timings (as Xvfb's modes do not).
std::optional<double> randrRefreshRate(SDL_Window* window);

}  // namespace present
