#include "keys.h"

#include <array>
#include <string_view>

namespace user32 {
namespace {

constexpr std::array keys = {
    // Letter rows, in the order their scan codes run.
    Key{SDLK_q, 'Q', 0x10},
    Key{SDLK_w, 'W', 0x11},
    Key{SDLK_e, 'E', 0x12},
    Key{SDLK_r, 'R', 0x13},
    Key{SDLK_t, 'T', 0x14},
    Key{SDLK_y, 'Y', 0x15},
    Key{SDLK_u, 'U', 0x16},
    Key{SDLK_i, 'I', 0x17},
    Key{SDLK_o, 'O', 0x18},
    Key{SDLK_p, 'P', 0x19},
    Key{SDLK_a, 'A', 0x1E},
    Key{SDLK_s, 'S', 0x1F},
    Key{SDLK_d, 'D', 0x20},
    Key{SDLK_f, 'F', 0x21},
    Key{SDLK_g, 'G', 0x22},
    Key{SDLK_h, 'H', 0x23},
    Key{SDLK_j, 'J', 0x24},
    Key{SDLK_k, 'K', 0x25},
    Key{SDLK_l, 'L', 0x26},
    Key{SDLK_z, 'Z', 0x2C},
    Key{SDLK_x, 'X', 0x2D},
    Key{SDLK_c, 'C', 0x2E},
    Key{SDLK_v, 'V', 0x2F},
    Key{SDLK_b, 'B', 0x30},
    Key{SDLK_n, 'N', 0x31},
    Key{SDLK_m, 'M', 0x32},
    // Digit row.
    Key{SDLK_1, '1', 0x02},
    Key{SDLK_2, '2', 0x03},
    Key{SDLK_3, '3', 0x04},
    Key{SDLK_4, '4', 0x05},
    Key{SDLK_5, '5', 0x06},
    Key{SDLK_6, '6', 0x07},
    Key{SDLK_7, '7', 0x08},
    Key{SDLK_8, '8', 0x09},
    Key{SDLK_9, '9', 0x0A},
    Key{SDLK_0, '0', 0x0B},
    // Editing and control keys.
    Key{SDLK_ESCAPE, VK_ESCAPE, 0x01},
    Key{SDLK_BACKSPACE, VK_BACK, 0x0E},
    Key{SDLK_TAB, VK_TAB, 0x0F},
    Key{SDLK_RETURN, VK_RETURN, 0x1C},
    Key{SDLK_SPACE, VK_SPACE, 0x39},
    // Modifiers; the right-hand Ctrl and Alt are extended keys.
    Key{SDLK_LSHIFT, VK_SHIFT, 0x2A},
    Key{SDLK_RSHIFT, VK_SHIFT, 0x36},
    Key{SDLK_LCTRL, VK_CONTROL, 0x1D},
    Key{SDLK_RCTRL, VK_CONTROL, 0x1D, true},
    Key{SDLK_LALT, VK_MENU, 0x38},
    Key{SDLK_RALT, VK_MENU, 0x38, true},
    // Navigation block: all extended keys.
    Key{SDLK_INSERT, VK_INSERT, 0x52, true},
    Key{SDLK_DELETE, VK_DELETE, 0x53, true},
    Key{SDLK_HOME, VK_HOME, 0x47, true},
    Key{SDLK_END, VK_END, 0x4F, true},
    Key{SDLK_PAGEUP, VK_PRIOR, 0x49, true},
    Key{SDLK_PAGEDOWN, VK_NEXT, 0x51, true},
    Key{SDLK_LEFT, VK_LEFT, 0x4B, true},
    Key{SDLK_RIGHT, VK_RIGHT, 0x4D, true},
    Key{SDLK_UP, VK_UP, 0x48, true},
    Key{SDLK_DOWN, VK_DOWN, 0x50, true},
    // Function keys.
    Key{SDLK_F1, VK_F1, 0x3B},
    Key{SDLK_F2, VK_F2, 0x3C},
    Key{SDLK_F3, VK_F3, 0x3D},
    Key{SDLK_F4, VK_F4, 0x3E},
    Key{SDLK_F5, VK_F5, 0x3F},
    Key{SDLK_F6, VK_F6, 0x40},
    Key{SDLK_F7, VK_F7, 0x41},
    Key{SDLK_F8, VK_F8, 0x42},
    Key{SDLK_F9, VK_F9, 0x43},
    Key{SDLK_F10, VK_F10, 0x44},
    Key{SDLK_F11, VK_F11, 0x57},
    Key{SDLK_F12, VK_F12, 0x58},
};

// What the digit keys type with Shift held, from 0 to 9.
constexpr std::wstring_view shiftedDigits = L")!@#$%^&*(";

// Characters of the keys that type the same one with or without Shift.
struct KeyCharacter {
    BYTE virtualKey;
    WCHAR character;
};

constexpr std::array<KeyCharacter, 5> controlCharacters = {{
    {VK_BACK, L'\b'},
    {VK_TAB, L'\t'},
    {VK_RETURN, L'\r'},
    {VK_ESCAPE, 0x1B},
    {VK_SPACE, L' '},
}};

}  // namespace

std::optional<Key> keyFromSdl(SDL_Keycode keycode)
{
    for (const Key& key : keys)
        if (key.sdl == keycode)
            return key;
    return std::nullopt;
}

std::optional<WCHAR> characterFromKey(WPARAM virtualKey, bool shifted)
{
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<WCHAR>(shifted ? virtualKey : virtualKey - 'A' + 'a');
    if (virtualKey >= '0' && virtualKey <= '9')
        return shifted ? shiftedDigits[virtualKey - '0'] : static_cast<WCHAR>(virtualKey);
    for (const KeyCharacter& entry : controlCharacters)
        if (entry.virtualKey == virtualKey)
            return entry.character;
    return std::nullopt;
}

}  // namespace user32
