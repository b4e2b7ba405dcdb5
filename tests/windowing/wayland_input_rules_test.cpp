// The rules of the Wayland driver that need no compositor: a held key's repeats on a stepped
// clock, the size a configure gives a window, and the keysyms a compiled keymap gives, from a
// small keymap in xkbcommon's text format.
#include "wayland/configure_size.h"
#include "wayland/key_repeat.h"
#include "xkb_keymap.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <gtest/gtest.h>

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

TEST(XkbKeymap, AKeymapThatDoesNotCompileGivesNoneAndNothingOnStderr)
{
    testing::internal::CaptureStderr();
    EXPECT_FALSE(windowing::XkbKeymap::compile("xkb_keymap { xkb_symbols { key <AC01> { [ a "));
    EXPECT_FALSE(windowing::XkbKeymap::compile(""));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
