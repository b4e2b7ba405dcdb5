// The desktop's scale: how many device pixels a window's client area has for each of the
// program's units. Windows shows a program that declares no DPI awareness this way (DPI
// virtualisation): the program keeps its sizes and the system stretches its picture. The X11
// driver reads the scale from Xft.dpi in the root window's RESOURCE_MANAGER, as X11 desktops
// publish it; CONEVIEW_SCALE overrides it on X11 and sets it for the headless driver. Wayland's
// compositor scales on its own, so its driver takes none. No per-monitor scales.
#pragma once

#include <window_system.h>

#include <optional>
#include <string>
#include <string_view>

namespace windowing {

// The smallest and largest scales taken; anything outside is a mistake, not a desktop.
constexpr double smallestScale = 0.5;
constexpr double largestScale = 4.0;

// What a source says of the scale: nothing where it gives none, a scale, or a value that is none
// and why.
struct ScaleReading {
    std::optional<double> scale;
    std::string problem;  // empty unless the source gave a value that is no scale
};

// The scale Xft.dpi gives in X resources as RESOURCE_MANAGER holds them ("name:\tvalue" lines):
// dpi / 96.
ScaleReading scaleFromResources(std::string_view resources);
// The scale a CONEVIEW_SCALE value gives: a number, such as 1.5.
ScaleReading scaleFromSetting(std::string_view value);

// The scale CONEVIEW_SCALE gives, read once per process; a bad value is reported once.
std::optional<double> scaleSetting();
// Writes the line that says a scale was not taken, once per process at most.
void reportScaleProblem(std::string_view problem);

// Device pixels for a length or position in the program's units, rounded to the nearest.
int toDevice(int units, double scale);
// A size in device pixels for one in the program's units, and back; rounded, never below 1 nor
// beyond an int.
ClientSize toDevice(ClientSize units, double scale);
ClientSize toUnits(ClientSize devicePixels, double scale);

}  // namespace windowing
