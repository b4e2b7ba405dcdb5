// The viewer's frames as seen from outside. The cone turns a degree every frame, so each new
// picture of the window is a frame presented since the picture before: counting new pictures waits
// for frames with a bound instead of a fixed sleep, however slowly a loaded machine runs the
// viewer.
#pragma once

#include "child_process.h"
#include "image.h"

#include <functional>
#include <optional>
#include <vector>

namespace e2e {

// Reads the window's picture; nothing while it cannot be read.
using Capture = std::function<std::optional<Image>()>;

// Reads pictures until `count` of them in a row have each differed from the one before, the first
// from the picture at the call, and returns those: frames presented after the call, in order.
// Returns fewer when `timeout` passes first.
std::vector<Image> nextFrames(const Capture& capture, int count, milliseconds timeout);

// Whether the window's picture comes to satisfy `holds` within `timeout`. A picture that cannot be
// read, as while a window manager or compositor animates the window, counts as "not yet".
bool eventually(const Capture& capture, const std::function<bool(const Image&)>& holds,
                milliseconds timeout);

}  // namespace e2e
