/*
 * Turns a window system's keysym into the platform's key codes, and later a virtual key into the
 * character it types. The two steps run at different times: event handling looks up the keysym and
 * posts a key message, and TranslateMessage afterwards passes that message's wParam back here.
 * Both are searches of constant tables that keep no state, so the caller supplies Shift. A key
 * missing from the first table produces no message at all.
 */
#include "keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>
#include <string_view>

namespace user32 {
namespace {

// Letters pair a lower-case keysym with an upper-case virtual key. Left and right Ctrl share both
// codes and differ only in the extended flag, whereas the two Shifts differ in scan code.
constexpr std::array keys = {
    // Letter rows, in the order their scan codes run.
    Key{XKB_KEY_q, 'Q', 0x10},
    Key{XKB_KEY_w, 'W', 0x11},
    Key{XKB_KEY_e, 'E', 0x12},
    Key{XKB_KEY_r, 'R', 0x13},
    Key{XKB_KEY_t, 'T', 0x14},
    Key{XKB_KEY_y, 'Y', 0x15},
    Key{XKB_KEY_u, 'U', 0x16},
    Key{XKB_KEY_i, 'I', 0x17},
    Key{XKB_KEY_o, 'O', 0x18},
    Key{XKB_KEY_p, 'P', 0x19},
    Key{XKB_KEY_a, 'A', 0x1E},
    Key{XKB_KEY_s, 'S', 0x1F},
    Key{XKB_KEY_d, 'D', 0x20},
    Key{XKB_KEY_f, 'F', 0x21},
    Key{XKB_KEY_g, 'G', 0x22},
    Key{XKB_KEY_h, 'H', 0x23},
    Key{XKB_KEY_j, 'J', 0x24},
    Key{XKB_KEY_k, 'K', 0x25},
    Key{XKB_KEY_l, 'L', 0x26},
    Key{XKB_KEY_z, 'Z', 0x2C},
    Key{XKB_KEY_x, 'X', 0x2D},
    Key{XKB_KEY_c, 'C', 0x2E},
    Key{XKB_KEY_v, 'V', 0x2F},
    Key{XKB_KEY_b, 'B', 0x30},
    Key{XKB_KEY_n, 'N', 0x31},
    Key{XKB_KEY_m, 'M', 0x32},
    // Digit row.
    Key{XKB_KEY_1, '1', 0x02},
    Key{XKB_KEY_2, '2', 0x03},
    Key{XKB_KEY_3, '3', 0x04},
    Key{XKB_KEY_4, '4', 0x05},
    Key{XKB_KEY_5, '5', 0x06},
    Key{XKB_KEY_6, '6', 0x07},
    Key{XKB_KEY_7, '7', 0x08},
    Key{XKB_KEY_8, '8', 0x09},
    Key{XKB_KEY_9, '9', 0x0A},
    Key{XKB_KEY_0, '0', 0x0B},
    // Editing and control keys.
    Key{XKB_KEY_Escape, VK_ESCAPE, 0x01},
    Key{XKB_KEY_BackSpace, VK_BACK, 0x0E},
    Key{XKB_KEY_Tab, VK_TAB, 0x0F},
    Key{XKB_KEY_Return, VK_RETURN, 0x1C},
    Key{XKB_KEY_space, VK_SPACE, 0x39},
    // Modifiers; the right-hand Ctrl and Alt are extended keys.
    Key{XKB_KEY_Shift_L, VK_SHIFT, 0x2A},
    Key{XKB_KEY_Shift_R, VK_SHIFT, 0x36},
    Key{XKB_KEY_Control_L, VK_CONTROL, 0x1D},
    Key{XKB_KEY_Control_R, VK_CONTROL, 0x1D, true},
    Key{XKB_KEY_Alt_L, VK_MENU, 0x38},
    Key{XKB_KEY_Alt_R, VK_MENU, 0x38, true},
    // Navigation block: all extended keys.
    Key{XKB_KEY_Insert, VK_INSERT, 0x52, true},
    Key{XKB_KEY_Delete, VK_DELETE, 0x53, true},
    Key{XKB_KEY_Home, VK_HOME, 0x47, true},
    Key{XKB_KEY_End, VK_END, 0x4F, true},
    Key{XKB_KEY_Prior, VK_PRIOR, 0x49, true},
    Key{XKB_KEY_Next, VK_NEXT, 0x51, true},
    Key{XKB_KEY_Left, VK_LEFT, 0x4B, true},
    Key{XKB_KEY_Right, VK_RIGHT, 0x4D, true},
    Key{XKB_KEY_Up, VK_UP, 0x48, true},
    Key{XKB_KEY_Down, VK_DOWN, 0x50, true},
    // Function keys.
    Key{XKB_KEY_F1, VK_F1, 0x3B},
    Key{XKB_KEY_F2, VK_F2, 0x3C},
    Key{XKB_KEY_F3, VK_F3, 0x3D},
    Key{XKB_KEY_F4, VK_F4, 0x3E},
    Key{XKB_KEY_F5, VK_F5, 0x3F},
    Key{XKB_KEY_F6, VK_F6, 0x40},
    Key{XKB_KEY_F7, VK_F7, 0x41},
    Key{XKB_KEY_F8, VK_F8, 0x42},
    Key{XKB_KEY_F9, VK_F9, 0x43},
    Key{XKB_KEY_F10, VK_F10, 0x44},
    Key{XKB_KEY_F11, VK_F11, 0x57},
    Key{XKB_KEY_F12, VK_F12, 0x58},
};

// What the digit keys type with Shift held, from 0 to 9.
constexpr std::wstring_view shiftedDigits = L")!@#$%^&*(";

// Characters of the keys that type the same one with or without Shift.
struct KeyCharacter {
    BYTE virtualKey;
    WCHAR character;
};

// Keep the count equal to the number of entries: a larger one would leave zeroed entries, making
// virtual key 0 type a NUL character.
constexpr std::array<KeyCharacter, 5> controlCharacters = {{
    {VK_BACK, L'\b'},
    {VK_TAB, L'\t'},
    {VK_RETURN, L'\r'},
    {VK_ESCAPE, 0x1B},
    {VK_SPACE, L' '},
}};

}  // namespace

// Expects the unshifted keysym: the one for 'q' is found, the one for 'Q' is not.
std::optional<Key> keyFromKeysym(std::uint32_t keysym)
{
    for (const Key& key : keys)
        if (key.keysym == keysym)
            return key;
    return std::nullopt;
}

// Compares the whole WPARAM, so a value beyond a byte matches nothing instead of being cut down to
// some other key.
std::optional<WCHAR> characterFromKey(WPARAM virtualKey, bool shifted)
{
    // Only the upper-case range means letters; 0x70 is 'p' as a character but VK_F1 as a key.
    // Unshifted 'Q' gives 0x51 - 0x41 + 0x61 = 0x71, 'q'.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<WCHAR>(shifted ? virtualKey : virtualKey - 'A' + 'a');
    // The string starts at 0, unlike the keyboard row: '2' with Shift takes index 2, '@'.
    if (virtualKey >= '0' && virtualKey <= '9')
        return shifted ? shiftedDigits[virtualKey - '0'] : static_cast<WCHAR>(virtualKey);
    for (const KeyCharacter& entry : controlCharacters)
        if (entry.virtualKey == virtualKey)
            return entry.character;
    // Arrows, function keys and modifiers end here, so they yield key messages but no character
    // message.
    return std::nullopt;
}

}  // namespace user32
