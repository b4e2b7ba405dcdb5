// The X server's core keyboard through xkbcommon-x11: its keymap and the state of its modifiers,
// read from the server at start and followed on XKB's events (a new keyboard, a new map, a new
// modifier state). The server is asked for detectable auto-repeat, so that a held key repeats as
// presses without releases between; a press of a key already down is a repeat. Keys are named by
// their keysym at the first shift level, as the window layer's table knows them. No compose
// sequences, no text input, no locale.
#pragma once

#include "xkb_keymap.h"

#include <window_system.h>

#include <xcb/xcb.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct xkb_context;

namespace windowing {

class X11Keyboard {
public:
    // Reads the core keyboard; nullptr, with the reason in `failure`, when the server has no XKB.
    static std::unique_ptr<X11Keyboard> open(xcb_connection_t* connection, std::string& failure);
    ~X11Keyboard();
    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Follows the keyboard if the event is one of XKB's, telling whether it was.
    bool follow(const xcb_generic_event_t& event);
    // The key event of a core KeyPress or KeyRelease; nothing for a key without a keysym.
    std::optional<KeyEvent> key(const xcb_key_press_event_t& event);
    // Forgets which keys are down, when the window loses the keyboard focus and so their releases.
    void forgetHeldKeys() { held_.reset(); }

private:
    X11Keyboard(xcb_connection_t* connection, xkb_context* context, std::int32_t device,
                std::uint8_t firstEvent);
    // Reads the keymap and modifier state from the server again; false when it gives none.
    bool reload();

    xcb_connection_t* connection_;
    xkb_context* context_;
    std::int32_t device_;
    std::uint8_t firstEvent_;  // XKB's event code
    std::unique_ptr<XkbKeymap> keymap_;
    std::bitset<256> held_;  // the keys down, by keycode
};

}  // namespace windowing
