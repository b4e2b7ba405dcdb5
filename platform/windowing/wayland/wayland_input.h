// The seat's keyboard and pointer as the Wayland driver uses them: keys through the keymap the
// compositor sends (xkbcommon), repeated by us at the compositor's rate while held, the keyboard's
// focus, the pointer's moves and buttons over our windows and their frames (handed to the
// driver, which says which cursor shows there), and the cursors from the cursor theme's files,
// each read when first shown (cursor_theme.h); our own built-in arrow only where no theme has an
// arrow. A compositor without a seat, a seat without a keyboard, or one that never
// sends a keymap gives no keys and no error. No touch, no scrolling, no text input, no
// cursor-shape protocol (the wayland-protocols of Debian 12 have none).
#pragma once

#include "cursor_theme.h"
#include "key_repeat.h"
#include "xkb_keymap.h"

#include <window_system.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct wl_array;
struct wl_buffer;
struct wl_keyboard;
struct wl_pointer;
struct wl_seat;
struct wl_surface;

namespace windowing {

class WaylandConnection;

// What the input needs of the driver.
class InputTarget {
public:
    // Our window whose surface this is, or whose frame's; 0 for another surface.
    virtual WindowId windowOf(wl_surface* surface) const = 0;
    // The pointer is at (x, y) of the surface; gives the name of the cursor to show there, or
    // null for a surface that is not ours.
    virtual const char* pointerMoved(wl_surface* surface, double x, double y) = 0;
    virtual void pointerButton(wl_surface* surface, std::uint32_t serial, std::uint32_t time,
                               std::uint32_t button, bool pressed) = 0;
    virtual void pointerLeft(wl_surface* surface) = 0;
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
    // The modifiers and layout group as the compositor last reported them.
    struct Modifiers {
        std::uint32_t depressed = 0;
        std::uint32_t latched = 0;
        std::uint32_t locked = 0;
        std::uint32_t group = 0;
    };

    void onKeymap(std::uint32_t format, int file, std::uint32_t size);
    void dropPendingKeymap();
    void compileKeymap();
    void onModifiers(const Modifiers& modifiers);
    void onEnter(wl_surface* surface);
    void onLeave();
    void onKey(std::uint32_t key, bool pressed);
    void queueKey(std::uint32_t key, bool pressed, bool repeated);
    void onPointerEnter(std::uint32_t serial, wl_surface* surface, double x, double y);
    void onPointerMotion(double x, double y);
    void onPointerLeave();
    // Shows the named cursor (the arrow where the theme has none of that name).
    void showCursor(const char* name);

    // A cursor's image in a buffer of its own, destroyed with the input.
    struct Cursor {
        wl_buffer* buffer = nullptr;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t hotspotX = 0;
        std::int32_t hotspotY = 0;
    };
    // The named cursor, loaded on the first need; null when there is none.
    const Cursor* loadCursor(const std::string& name);
    // The cursor from the theme's files; an empty one where they have none.
    Cursor themeCursor(const std::string& name);
    // The image in a buffer; an empty cursor where no memory could be had (said on stderr).
    Cursor cursorOf(const CursorImage& image, const std::string& name);

    WaylandConnection& connection_;
    InputTarget& target_;
    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    // A keymap sent and not yet compiled: its file, or -1 for a format we cannot read.
    struct PendingKeymap {
        int file = -1;
        std::uint32_t size = 0;
    };
    std::optional<PendingKeymap> pendingKeymap_;
    std::unique_ptr<XkbKeymap> keymap_;  // null until one compiles: no keys
    Modifiers modifiers_;
    KeyRepeat repeat_;
    WindowId focus_ = 0;
    wl_surface* pointerSurface_ = nullptr;  // under the pointer
    std::uint32_t enterSerial_ = 0;
    CursorTheme cursorTheme_;
    std::map<std::string, Cursor> cursors_;
    wl_surface* cursorSurface_ = nullptr;
    const Cursor* shownCursor_ = nullptr;  // since the pointer entered
};

}  // namespace windowing
