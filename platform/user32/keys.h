// Stands in for the platform's keyboard layout (US): one table from xkb keysyms to virtual-key
// and scan codes, for every window system, the bits of a key message's lParam, and the characters
// keys type, for the keys the viewer knows. No keypad, punctuation, dead keys, Caps Lock or other
// layouts.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

namespace user32 {

// Bits of a key message's lParam above the repeat count and scan code.
constexpr DWORD keyExtendedBit = 1u << 24;
constexpr DWORD keyAltDownBit = 1u << 29;
constexpr DWORD keyWasDownBit = 1u << 30;
constexpr DWORD keyReleasedBit = 1u << 31;

// One key as the platform names it: virtual-key code, set-1 scan code, extended-key flag.
struct Key {
    std::uint32_t keysym;  // at the key's first shift level
    BYTE virtualKey;
    BYTE scanCode;
    bool extended = false;
};

// Looks up the key behind a keysym; nothing for keys the layer does not know.
std::optional<Key> keyFromKeysym(std::uint32_t keysym);

// Gives the character a virtual key types, or nothing when it types none.
std::optional<WCHAR> characterFromKey(WPARAM virtualKey, bool shifted);

}  // namespace user32
