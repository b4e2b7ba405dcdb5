// The one table from SDL keycodes to the platform's virtual keys and scan codes.
#include "keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>

namespace user32 {
namespace {

TEST(KeyTable, MapsKeycodesToVirtualKeysAndScanCodes)
{
    // The extended flag is part of the identity: right Control has scan code 0x1D like the left
    // one and differs by the flag. Control and Shift map to the virtual keys that do not tell
    // sides apart.
    const std::array<Key, 9> known = {{
        {SDLK_a, 'A', 0x1E, false},
        {SDLK_m, 'M', 0x32, false},
        {SDLK_0, '0', 0x0B, false},
        {SDLK_SPACE, VK_SPACE, 0x39, false},
        {SDLK_PAGEDOWN, VK_NEXT, 0x51, true},
        {SDLK_DELETE, VK_DELETE, 0x53, true},
        {SDLK_F12, VK_F12, 0x58, false},
        {SDLK_RCTRL, VK_CONTROL, 0x1D, true},
        {SDLK_LSHIFT, VK_SHIFT, 0x2A, false},
    }};
    for (const Key& expected : known) {
        SCOPED_TRACE(SDL_GetKeyName(expected.sdl));
        const std::optional<Key> key = keyFromSdl(expected.sdl);
        // Stops the test here when the key is missing, since the lines below dereference the
        // result.
        ASSERT_TRUE(key);
        EXPECT_EQ(key->virtualKey, expected.virtualKey);
        EXPECT_EQ(key->scanCode, expected.scanCode);
        EXPECT_EQ(key->extended, expected.extended);
    }
    // Keys outside the table give an empty result, not a made-up virtual key.
    for (SDL_Keycode unknown : {SDLK_KP_5, SDLK_F13, SDLK_CAPSLOCK, SDLK_UNKNOWN})
        EXPECT_FALSE(keyFromSdl(unknown)) << SDL_GetKeyName(unknown);
}

}  // namespace
}  // namespace user32
