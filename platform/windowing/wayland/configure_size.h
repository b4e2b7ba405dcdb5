// The client size a window takes from a compositor's configure: the size asked for, or the
// window's own where the compositor leaves it to the client (a side of 0), never larger than a
// shared-memory buffer can be made. No knowledge of Wayland itself, so that the rules can be
// tested alone.
#pragma once

#include <window_system.h>

#include <optional>

namespace windowing {

// The longest side a window takes: a buffer of 16384 x 16384 XRGB pixels is 1 GiB, the most that
// one wl_shm pool, sized by a 32-bit count of bytes, holds with room to spare.
inline constexpr int largestWindowSide = 16384;

// The size for a configure that asks for `asked` (nothing when it names no size) of a window of
// size `current`.
ClientSize configuredSize(std::optional<ClientSize> asked, ClientSize current);

}  // namespace windowing
