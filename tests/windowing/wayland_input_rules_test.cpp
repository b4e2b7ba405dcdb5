// The rules of the Wayland driver that need no compositor: a held key's repeats on a stepped
// clock, the size a configure gives a window, and the keysyms and modifiers a compiled keymap
// gives, from a small keymap in xkbcommon's text format and from a keymap as a compositor sends it.
#include "wayland/configure_size.h"
#include "wayland/key_repeat.h"
#include "xkb_keymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using windowing::ClientSize;
using windowing::KeyRepeat;
using Clock = KeyRepeat::Clock;

constexpr Clock::time_point start{};
constexpr std::uint32_t keyA = 30;  // evdev codes
constexpr std::uint32_t keyB = 48;

// The repeats due by `now`, one key each.
std::vector<std::uint32_t> repeatsBy(KeyRepeat& repeat, Clock::duration sinceStart)
{
    std::vector<std::uint32_t> keys;
    while (const std::optional<std::uint32_t> key = repeat.next(start + sinceStart))
        keys.push_back(*key);
    return keys;
}

TEST(KeyRepeat, TheFirstRepeatComesAfterTheDelayThenOneAtEachInterval)
{
    KeyRepeat repeat;
    repeat.setRate(40, 400);  // weston's
    repeat.pressed(keyA, start);
    EXPECT_TRUE(repeatsBy(repeat, 399ms).empty());
    EXPECT_EQ(repeatsBy(repeat, 400ms), std::vector{keyA});
    EXPECT_TRUE(repeatsBy(repeat, 424ms).empty());
    // A program that took events late gets every repeat due since, as a server would have sent.
    EXPECT_EQ(repeatsBy(repeat, 500ms).size(), 4u);
}

TEST(KeyRepeat, UntilToldItRepeatsAsXServersDo)
{
    KeyRepeat repeat;
    repeat.pressed(keyA, start);
    EXPECT_TRUE(repeatsBy(repeat, 599ms).empty());
    EXPECT_EQ(repeatsBy(repeat, 600ms + 2 * 40ms).size(), 3u);
}

TEST(KeyRepeat, EndsWhenTheKeyIsReleasedOrFocusLeavesButNotForAnotherKeysRelease)
{
    KeyRepeat repeat;
    repeat.setRate(25, 500);
    repeat.pressed(keyA, start);
    repeat.released(keyB);
    EXPECT_EQ(repeatsBy(repeat, 500ms), std::vector{keyA});
    repeat.released(keyA);
    EXPECT_TRUE(repeatsBy(repeat, 2s).empty());

    repeat.pressed(keyA, start + 2s);
    repeat.stop();  // the window lost the keyboard
    EXPECT_TRUE(repeatsBy(repeat, 4s).empty());
}

TEST(KeyRepeat, ASecondKeyTakesOverWithAFreshDelay)
{
    KeyRepeat repeat;
    repeat.setRate(25, 500);
    repeat.pressed(keyA, start);
    repeat.pressed(keyB, start + 300ms);
    EXPECT_TRUE(repeatsBy(repeat, 799ms).empty());
    EXPECT_EQ(repeatsBy(repeat, 800ms), std::vector{keyB});
}

TEST(KeyRepeat, ARateOfZeroTurnsRepeatingOffEvenForAKeyHeldAlready)
{
    KeyRepeat repeat;
    repeat.pressed(keyA, start);
    repeat.setRate(0, 500);
    repeat.pressed(keyB, start);
    EXPECT_TRUE(repeatsBy(repeat, 10s).empty());
}

struct SizeCase {
    const char* name;
    std::optional<ClientSize> asked;
    ClientSize expected;
};

class ConfiguredSizeTest : public testing::TestWithParam<SizeCase> {};

// A floating window of 800 x 600 takes the size and keeps it as its floating size.
TEST_P(ConfiguredSizeTest, GivesTheAskedSizeWithinTheBuffersBound)
{
    const windowing::ConfiguredSizes sizes =
        windowing::configuredSizes(GetParam().asked, true, {800, 600});
    EXPECT_EQ(sizes.size, GetParam().expected);
    EXPECT_EQ(sizes.floating, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Configures, ConfiguredSizeTest,
    testing::Values(SizeCase{"Asked", ClientSize{1024, 700}, {1024, 700}},
                    SizeCase{"NoSize", std::nullopt, {800, 600}},
                    SizeCase{"ZeroByZero", ClientSize{0, 0}, {800, 600}},
                    SizeCase{"OnlyTheHeight", ClientSize{0, 300}, {800, 300}},
                    SizeCase{"Negative", ClientSize{-5, 480}, {800, 480}},
                    SizeCase{"OnePixel", ClientSize{1, 1}, {1, 1}},
                    SizeCase{"Largest", ClientSize{16384, 16384}, {16384, 16384}},
                    SizeCase{"Huge", ClientSize{100000, 16385}, {16384, 16384}}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

TEST(ConfiguredSize, AWindowMadeLargerThanABufferCanBeIsMadeSmaller)
{
    EXPECT_EQ(windowing::configuredSizes(std::nullopt, true, {40000, 0}).size,
              (ClientSize{16384, 1}));
}

// One configure: the size it asks for (nothing or a side of 0 leaves it to the window) and whether
// it leaves the window floating (neither maximised, fullscreen nor tiled).
struct Configure {
    std::optional<ClientSize> asked;
    bool floating;
};

struct SequenceCase {
    const char* name;
    std::vector<Configure> configures;
    ClientSize expected;
};

void PrintTo(const SequenceCase& sequence, std::ostream* out)
{
    *out << sequence.name;
}

class ConfigureSequenceTest : public testing::TestWithParam<SequenceCase> {};

// A window made at 800 x 600 takes the configures in order; where the last leaves the size to it,
// it comes back to the size it had before it was last maximised, fullscreen or tiled.
TEST_P(ConfigureSequenceTest, ARestoredWindowComesBackToItsFloatingSize)
{
    windowing::ConfiguredSizes sizes{{800, 600}, {800, 600}};
    for (const Configure& configure : GetParam().configures)
        sizes = windowing::configuredSizes(configure.asked, configure.floating, sizes.floating);
    EXPECT_EQ(sizes.size, GetParam().expected);
}

constexpr ClientSize maximised{1024, 700};
constexpr ClientSize fullscreen{1024, 768};
constexpr ClientSize leftHalf{512, 768};

INSTANTIATE_TEST_SUITE_P(
    Restores, ConfigureSequenceTest,
    testing::Values(
        SequenceCase{"AfterMaximised", {{maximised, false}, {ClientSize{0, 0}, true}}, {800, 600}},
        SequenceCase{"AfterFullscreen", {{fullscreen, false}, {std::nullopt, true}}, {800, 600}},
        SequenceCase{"AfterTiled", {{leftHalf, false}, {ClientSize{0, 0}, true}}, {800, 600}},
        SequenceCase{"AfterMaximisedThenFullscreen",
                     {{maximised, false}, {fullscreen, false}, {ClientSize{0, 0}, true}},
                     {800, 600}},
        SequenceCase{"ResizedThenMaximised",
                     {{ClientSize{640, 480}, true}, {maximised, false}, {ClientSize{0, 0}, true}},
                     {640, 480}},
        SequenceCase{
            "OnlyTheHeightAsked", {{maximised, false}, {ClientSize{0, 300}, true}}, {800, 300}},
        SequenceCase{"ResizedWhileFloating",
                     {{ClientSize{640, 480}, true}, {std::nullopt, true}},
                     {640, 480}}),
    [](const testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// Two layouts, Shift and Alt, a letter, Page Up, and a Shift key that does not repeat.
constexpr const char* keymapText = R"(xkb_keymap {
xkb_keycodes "test" {
    minimum = 8; maximum = 255;
    <AC01> = 38; <LFSH> = 50; <LALT> = 64; <PGUP> = 112;
};
xkb_types "test" {
    virtual_modifiers Alt;
    type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
    type "ALPHABETIC" {
        modifiers = Shift; map[Shift] = Level2;
        level_name[Level1] = "Base"; level_name[Level2] = "Caps";
    };
};
xkb_compat "test" {
    interpret Shift_L { action = SetMods(modifiers = Shift); };
    interpret Alt_L { action = SetMods(modifiers = Mod1); };
};
xkb_symbols "test" {
    key <AC01> { type = "ALPHABETIC", symbols[Group1] = [ a, A ], symbols[Group2] = [ Cyrillic_ef, Cyrillic_EF ] };
    key <LFSH> { repeat = No, [ Shift_L ] };
    key <LALT> { [ Alt_L ] };
    key <PGUP> { [ Prior ] };
    modifier_map Shift { <LFSH> };
    modifier_map Mod1 { <LALT> };
};
};
)";

// X key codes of the keys above, and the real modifiers' fixed bits.
constexpr std::uint32_t letter = 38;
constexpr std::uint32_t shiftKey = 50;
constexpr std::uint32_t pageUp = 112;
constexpr std::uint32_t shiftMask = 1u << 0;
constexpr std::uint32_t altMask = 1u << 3;

TEST(XkbKeymap, GivesTheKeysymAtTheFirstLevelWhateverTheModifiers)
{
    const auto keymap = windowing::XkbKeymap::compile(keymapText);
    ASSERT_TRUE(keymap);
    EXPECT_EQ(keymap->keysym(letter), std::uint32_t{XKB_KEY_a});
    EXPECT_EQ(keymap->keysym(pageUp), std::uint32_t{XKB_KEY_Prior});
    EXPECT_EQ(keymap->keysym(200), std::uint32_t{XKB_KEY_NoSymbol}) << "a key the keymap lacks";
    EXPECT_EQ(keymap->keysym(7), std::uint32_t{XKB_KEY_NoSymbol}) << "below the keymap's codes";
    EXPECT_FALSE(keymap->shift());
    EXPECT_FALSE(keymap->alt());

    keymap->setModifiers(shiftMask | altMask, 0, 0, 0, 0, 0);
    EXPECT_TRUE(keymap->shift());
    EXPECT_TRUE(keymap->alt());
    EXPECT_EQ(keymap->keysym(letter), std::uint32_t{XKB_KEY_a});
}

TEST(XkbKeymap, FollowsTheActiveLayout)
{
    const auto keymap = windowing::XkbKeymap::compile(keymapText);
    ASSERT_TRUE(keymap);
    keymap->setModifiers(0, 0, 0, 0, 0, 1);
    EXPECT_EQ(keymap->keysym(letter), std::uint32_t{XKB_KEY_Cyrillic_ef});
}

TEST(XkbKeymap, KnowsWhichKeysRepeat)
{
    const auto keymap = windowing::XkbKeymap::compile(keymapText);
    ASSERT_TRUE(keymap);
    EXPECT_TRUE(keymap->repeats(pageUp));
    EXPECT_FALSE(keymap->repeats(shiftKey));
}

// A compositor's side of the keyboard, as weston keeps it: the usual layout compiled from the
// system's keyboard rules, sent as text, and the state of its keys, sent as modifier masks.
class CompositorKeyboard {
public:
    CompositorKeyboard()
    {
        const xkb_rule_names names = {.rules = "evdev",
                                      .model = "pc105",
                                      .layout = "us",
                                      .variant = nullptr,
                                      .options = nullptr};
        keymap_ = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        state_ = keymap_ ? xkb_state_new(keymap_) : nullptr;
    }
    ~CompositorKeyboard()
    {
        xkb_state_unref(state_);
        xkb_keymap_unref(keymap_);
        xkb_context_unref(context_);
    }
    CompositorKeyboard(const CompositorKeyboard&) = delete;
    CompositorKeyboard& operator=(const CompositorKeyboard&) = delete;

    bool ready() const { return state_ != nullptr; }
    // The keymap as the compositor sends it.
    std::string text() const
    {
        char* raw = xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
        std::string text = raw ? raw : "";
        std::free(raw);
        return text;
    }
    // Presses (and keeps down) or releases a key by its X key code.
    void key(std::uint32_t code, bool down)
    {
        xkb_state_update_key(state_, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    }
    // Sends the state as wl_keyboard.modifiers does.
    void sendModifiers(windowing::XkbKeymap& client) const
    {
        client.setModifiers(xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                            xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED), 0, 0,
                            xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }

private:
    xkb_context* context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

struct ModifierCase {
    const char* name;
    std::vector<std::uint32_t> held;  // X key codes, pressed in order
    bool shift;
    bool alt;
};

void PrintTo(const ModifierCase& modifiers, std::ostream* out)
{
    *out << modifiers.name;
}

class CompositorModifiersTest : public testing::TestWithParam<ModifierCase> {};

// Each modifier alone gives only itself: the program takes Alt with a key for a system key and
// Shift with it for a plain one.
TEST_P(CompositorModifiersTest, GiveShiftAndAltAsHeld)
{
    CompositorKeyboard compositor;
    ASSERT_TRUE(compositor.ready()) << "the system's keyboard rules cannot be compiled";
    const auto keymap = windowing::XkbKeymap::compile(compositor.text());
    ASSERT_TRUE(keymap);
    for (const std::uint32_t code : GetParam().held)
        compositor.key(code, true);
    compositor.sendModifiers(*keymap);
    EXPECT_EQ(keymap->shift(), GetParam().shift);
    EXPECT_EQ(keymap->alt(), GetParam().alt);

    for (const std::uint32_t code : GetParam().held)
        compositor.key(code, false);
    compositor.sendModifiers(*keymap);
    EXPECT_FALSE(keymap->shift()) << "after the release";
    EXPECT_FALSE(keymap->alt()) << "after the release";
}

// X key codes of the usual PC keyboard.
constexpr std::uint32_t leftShift = 50;
constexpr std::uint32_t rightShift = 62;
constexpr std::uint32_t leftAlt = 64;
constexpr std::uint32_t rightAlt = 108;
constexpr std::uint32_t leftControl = 37;

INSTANTIATE_TEST_SUITE_P(
    Held, CompositorModifiersTest,
    testing::Values(ModifierCase{"ShiftAlone", {leftShift}, true, false},
                    ModifierCase{"RightShiftAlone", {rightShift}, true, false},
                    ModifierCase{"AltAlone", {leftAlt}, false, true},
                    ModifierCase{"RightAltAlone", {rightAlt}, false, true},
                    ModifierCase{"ShiftAndAlt", {leftShift, leftAlt}, true, true},
                    ModifierCase{"ControlAlone", {leftControl}, false, false}),
    [](const testing::TestParamInfo<ModifierCase>& info) { return info.param.name; });

TEST(XkbKeymap, AKeymapThatDoesNotCompileGivesNoneAndNothingOnStderr)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(windowing::XkbKeymap::compile("xkb_keymap { xkb_symbols { key <AC01> { [ a "));
    EXPECT_FALSE(windowing::XkbKeymap::compile(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
