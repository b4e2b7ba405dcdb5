// The seat's keyboard and pointer as the Wayland driver uses them: keys through the keymap the
// compositor sends (xkbcommon), repeated by us at the compositor's rate while held, the keyboard's
// focus, and the arrow cursor over our windows. A compositor without a seat, a seat without a
// keyboard, or one that never sends a keymap gives no keys and no error. No pointer buttons or
// motion (libdecor's plugin has its own pointer for the decorations), no touch, no text input.
#pragma once

#include "key_repeat.h"
#include "xkb_keymap.h"

#include <window_system.h>

#include <cstdint>
#include <memory>

struct wl_array;
struct wl_cursor_theme;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace windowing {

class WaylandConnection;

// What the input needs of the driver.
class InputTarget {
public:
    // Our window whose surface this is; 0 for another surface (a decoration's).
    virtual WindowId windowOf(wl_surface* surface) const = 0;
    // Notes that the window has the keyboard.
    virtual void keyboardEntered(WindowId window) = 0;
    virtual void queue(const WindowEvent& event) = 0;

protected:
    ~InputTarget() = default;
};

class WaylandInput {
public:
    using Clock = KeyRepeat::Clock;

    WaylandInput(WaylandConnection& connection, InputTarget& target);
    ~WaylandInput();
    WaylandInput(const WaylandInput&) = delete;
    WaylandInput& operator=(const WaylandInput&) = delete;

    // Queues the repeats of the held key that are due by `now`.
    void queueRepeats(Clock::time_point now);
    // Forgets a window that is going away.
    void forget(WindowId window);

private:
    void onCapabilities(std::uint32_t capabilities);
    void onKeymap(std::uint32_t format, int file, std::uint32_t size);
    void onEnter(wl_surface* surface);
    void onLeave();
    void onKey(std::uint32_t key, bool pressed);
    void queueKey(std::uint32_t key, bool pressed, bool repeated);
    void onPointerEnter(std::uint32_t serial, wl_surface* surface);
    // Loads the arrow from the cursor theme, on the first need; false when there is none.
    bool loadCursor();

    WaylandConnection& connection_;
    InputTarget& target_;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    std::unique_ptr<XkbKeymap> keymap_;  // null until one compiles: no keys
    KeyRepeat repeat_;
    WindowId focus_ = 0;
    wl_cursor_theme* cursorTheme_ = nullptr;
    wl_surface* cursorSurface_ = nullptr;  // shows the arrow
    std::int32_t hotspotX_ = 0;
    std::int32_t hotspotY_ = 0;
};

}  // namespace windowing
