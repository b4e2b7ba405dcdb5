// Stands in for the platform's keyboard layout (US): one table from SDL keycodes to virtual-key
// and scan codes, the bits of a key message's lParam, and the characters keys type, for the keys
// the viewer knows. No keypad, punctuation, dead keys, Caps Lock or other layouts.
#pragma once

#include <windows.h>

#include <SDL_keycode.h>

#include <optional>

namespace user32 {

// Bits of a key message's lParam above the repeat count and scan code.
constexpr DWORD keyExtendedBit = 1u << 24;
constexpr DWORD keyAltDownBit = 1u << 29;
constexpr DWORD keyWasDownBit = 1u << 30;
constexpr DWORD keyReleasedBit = 1u << 31;

// One key as the platform names it: virtual-key code, set-1 scan code, extended-key flag.
struct Key {
    SDL_Keycode sdl;
    BYTE virtualKey;
    BYTE scanCode;
    bool extended = false;
};

// Looks up the key behind an SDL keycode; nothing for keys the layer does not know.
std::optional<Key> keyFromSdl(SDL_Keycode keycode);

// Gives the character a virtual key types, or nothing when it types none.
std::optional<WCHAR> characterFromKey(WPARAM virtualKey, bool shifted);

}  // namespace user32
