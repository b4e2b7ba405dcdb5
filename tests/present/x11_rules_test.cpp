// The X11 driver's pure rules: what WM_NORMAL_HINTS tells the window manager of a new window, the
// Latin-1 title WM_NAME carries, and that a key is named by its keysym at the first shift level of
// the active layout, whatever modifiers are held (a small keymap compiled here stands for the
// server's).
#include "x11/x11_hints.h"
#include "x11/x11_keyboard.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace {

using namespace present;

// One window request and the whole flag word it must produce. The flags are compared for equality,
// so a bit too many fails as surely as a missing one; the expected position and size come from the
// request itself.
struct HintsCase {
    const char* name;
    WindowRequest request;
    std::uint32_t flags;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HintsCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const HintsCase& c, std::ostream* out)
{
    *out << c.name;
}

class NormalHintsTest : public testing::TestWithParam<HintsCase> {};

TEST_P(NormalHintsTest, GiveThePositionWhereThereIsOneAndFixTheSizeUnlessResizable)
{
    const WindowRequest& request = GetParam().request;
    const auto hints = normalHints(request);
    EXPECT_EQ(hints[sizeHintsFlags], GetParam().flags);
    EXPECT_EQ(hints[sizeHintsGravity], northWestGravity);  // the frame's corner goes there
    if (request.position) {
        // A coordinate left of or above the origin travels as a two's complement word: -20 is
        // 0xFFFFFFEC, and the cast back to signed makes it -20 again for the comparison.
        EXPECT_EQ(static_cast<std::int32_t>(hints[sizeHintsX]), request.position->first);
        EXPECT_EQ(static_cast<std::int32_t>(hints[sizeHintsY]), request.position->second);
    }
    // A size is fixed by making minimum and maximum equal: 800x600 must give 800 in both width
    // fields and 600 in both height fields. For a resizable window only the absence of the two
    // size flags is checked, not what these fields hold.
    if (!request.resizable) {
        for (const SizeHintsField field : {sizeHintsMinWidth, sizeHintsMaxWidth})
            EXPECT_EQ(hints[field], static_cast<std::uint32_t>(request.size.width));
        for (const SizeHintsField field : {sizeHintsMinHeight, sizeHintsMaxHeight})
            EXPECT_EQ(hints[field], static_cast<std::uint32_t>(request.size.height));
    }
}

// The cases cross placed or unplaced with fixed or resizable. PlacedFixed sits at 0,0 on purpose:
// that is a real position, told from none by the optional and not by its value, so both position
// flags must be set.
INSTANTIATE_TEST_SUITE_P(
    Windows, NormalHintsTest,
    testing::Values(HintsCase{"PlacedFixed",
                              {"w", {800, 600}, std::pair{0, 0}, false},
                              windowGravity | userPosition | programPosition | minimumSize |
                                  maximumSize},
                    HintsCase{"PlacedOffTheOriginResizable",
                              {"w", {640, 480}, std::pair{-20, 35}, true},
                              windowGravity | userPosition | programPosition},
                    HintsCase{"UnplacedFixed",
                              {"w", {300, 200}, {}, false},
                              windowGravity | minimumSize | maximumSize},
                    HintsCase{"UnplacedResizable", {"w", {300, 200}, {}, true}, windowGravity}),
    [](const testing::TestParamInfo<HintsCase>& info) { return std::string(info.param.name); });

TEST(Latin1Title, KeepsLatin1AndMarksEveryOtherCharacterOnce)
{
    // Two-byte sequences up to U+00FF fold into one byte: C3 A9 is 3 << 6 | 0x29 = 0xE9. In new
    // entries, a character straight after a hex escape must not be a hex digit, or the compiler
    // reads it as part of the escape.
    const std::pair<const char*, const char*> cases[] = {
        {"Our Direct3D Program", "Our Direct3D Program"},
        {"caf\xC3\xA9 \xC2\xA0!", "caf\xE9 \xA0!"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},  // two three-byte characters
        {"a\xF0\x9F\x99\x82z", "a?z"},       // a four-byte one
        {"broken \xC3", "broken ?"},         // cut short
        {"\x80x", "?x"},                     // a stray continuation byte
    };
    for (const auto& [utf8, latin1] : cases)
        EXPECT_EQ(latin1Of(utf8), latin1) << utf8;
}

// Two groups; <AE01> types 1 and !, <AC01> a and A in the first and ef in the second; key 100 has
// no symbols.
constexpr const char* smallKeymap = R"(xkb_keymap {
    xkb_keycodes "test" { minimum = 8; maximum = 255; <AE01> = 10; <AC01> = 38; <LFSH> = 50;
                          <LALT> = 64; <EMPT> = 100; };
    xkb_types "test" {
        virtual_modifiers Alt;
        type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
        type "TWO_LEVEL" { modifiers = Shift; map[Shift] = Level2;
                           level_name[Level1] = "Base"; level_name[Level2] = "Shift"; };
    };
    xkb_compatibility "test" {
        interpret Shift_L { action = SetMods(modifiers = Shift); };
        interpret Alt_L { action = SetMods(modifiers = Mod1); };
    };
    xkb_symbols "test" {
        key <AE01> { [ 1, exclam ] };
        key <AC01> { symbols[Group1] = [ a, A ], symbols[Group2] = [ Cyrillic_ef, Cyrillic_EF ] };
        key <LFSH> { [ Shift_L ] };
        key <LALT> { [ Alt_L ] };
        modifier_map Shift { <LFSH> };
        modifier_map Mod1 { <LALT> };
    };
};)";

// One deleter serves all three xkb types, overload resolution picking the matching unref. A
// unique_ptr doesn't call it for null, so a creation that failed needs no special handling.
struct XkbDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

TEST(FirstLevelKeysym, NamesTheKeyAtItsFirstLevelInTheActiveLayoutWhateverIsHeld)
{
    // Without the default include paths the keymap is compiled from the text above alone, whatever
    // keyboard data the machine has installed.
    const std::unique_ptr<xkb_context, XkbDeleter> context(
        xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    const std::unique_ptr<xkb_keymap, XkbDeleter> keymap(xkb_keymap_new_from_string(
        context.get(), smallKeymap, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    // A keymap text that doesn't compile gives null, so the test must stop before the state and
    // the modifier lookups use it.
    ASSERT_TRUE(keymap);
    const std::unique_ptr<xkb_state, XkbDeleter> state(xkb_state_new(keymap.get()));
    // The lookup gives a modifier's index, while the state takes a mask, hence the shift: index 0
    // becomes 1, index 3 becomes 8.
    const xkb_mod_mask_t shift = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t alt = 1u << xkb_keymap_mod_get_index(keymap.get(), XKB_MOD_NAME_ALT);

    // Groups count from 0 here, so group 1 is Group2 of the keymap text.
    struct Held {
        xkb_mod_mask_t modifiers;
        xkb_layout_index_t group;
        std::uint32_t one, a;  // what <AE01> and <AC01> are named
    };
    // With Shift held an ordinary lookup would give exclam and A. In the last case <AE01> has no
    // second group, so its only one still applies and it stays 1, while <AC01> changes to ef.
    for (const Held& held : {Held{0, 0, XKB_KEY_1, XKB_KEY_a}, Held{shift, 0, XKB_KEY_1, XKB_KEY_a},
                             Held{shift | alt, 0, XKB_KEY_1, XKB_KEY_a},
                             Held{shift, 1, XKB_KEY_1, XKB_KEY_Cyrillic_ef}}) {
        // The call replaces all modifiers and layouts at once, so one state serves every case and
        // nothing held in the case before remains. The group goes in as the locked layout.
        xkb_state_update_mask(state.get(), held.modifiers, 0, 0, 0, 0, held.group);
        EXPECT_EQ(firstLevelKeysym(keymap.get(), state.get(), 10), held.one);
        EXPECT_EQ(firstLevelKeysym(keymap.get(), state.get(), 38), held.a);
        EXPECT_EQ(firstLevelKeysym(keymap.get(), state.get(), 100), XKB_KEY_NoSymbol);
        // Keycode 7 lies below the keymap's minimum of 8, unlike 100, which is declared but has no
        // symbols.
        EXPECT_EQ(firstLevelKeysym(keymap.get(), state.get(), 7), XKB_KEY_NoSymbol);  // unknown
    }
}

}  // namespace
