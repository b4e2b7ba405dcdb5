// The client size a window takes from a compositor's configure: the size asked for, or the one the
// window chooses where the compositor leaves it to the client (a side of 0), never larger than a
// shared-memory buffer can be made. The window chooses its floating size: the size it had when it
// was last neither maximised, fullscreen nor tiled, so that a restored window comes back to it. No
// knowledge of Wayland itself, so that the rules can be tested alone.
#pragma once

#include <window_system.h>

#include <optional>

namespace windowing {

// The longest side a window takes: a buffer of 16384 x 16384 XRGB pixels is 1 GiB, the most that
// one wl_shm pool, sized by a 32-bit count of bytes, holds with room to spare.
inline constexpr int largestWindowSide = 16384;

// A window's size and its floating size, as configures leave them.
struct ConfiguredSizes {
    ClientSize size;
    ClientSize floating;

    bool operator==(const ConfiguredSizes&) const = default;
};

// The sizes after a configure that asks for `asked` (nothing when it names no size), and says
// whether the window is `floating` (neither maximised, fullscreen nor tiled), of a window whose
// floating size was `before`.
ConfiguredSizes configuredSizes(std::optional<ClientSize> asked, bool floating, ClientSize before);

}  // namespace windowing
