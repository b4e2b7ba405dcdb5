// The X11 driver's pure rules: what WM_NORMAL_HINTS tells the window manager of a new window, and
// the Latin-1 title WM_NAME carries.
#include "x11/x11_hints.h"

#include <gtest/gtest.h>

namespace {

using namespace windowing;

struct HintsCase {
    const char* name;
    WindowRequest request;
    std::uint32_t flags;
};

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
        EXPECT_EQ(static_cast<std::int32_t>(hints[sizeHintsX]), request.position->first);
        EXPECT_EQ(static_cast<std::int32_t>(hints[sizeHintsY]), request.position->second);
    }
    if (!request.resizable) {
        for (const SizeHintsField field : {sizeHintsMinWidth, sizeHintsMaxWidth})
            EXPECT_EQ(hints[field], static_cast<std::uint32_t>(request.size.width));
        for (const SizeHintsField field : {sizeHintsMinHeight, sizeHintsMaxHeight})
            EXPECT_EQ(hints[field], static_cast<std::uint32_t>(request.size.height));
    }
}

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

}  // namespace
