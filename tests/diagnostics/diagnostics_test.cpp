// The program's lines on stderr: a value from outside is echoed short and on one line, a whole
// line never exceeds its limit, and CONEVIEW_DEBUG means what it says or is said not to.
#include <diagnostics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using diagnostics::echoLimit;
using diagnostics::lineLimit;

TEST(Echo, KeepsShortValuesAndCutsLongOnesOnACharacterBoundary)
{
    const std::string limit(echoLimit, 'x');
    // Two-byte characters that straddle the limit: the cut falls before the one it would split.
    std::string accented;
    // Ends just past the limit, with every character starting at an even offset. The case below
    // that keeps echoLimit bytes whole therefore relies on echoLimit being even.
    while (accented.size() <= echoLimit)
        accented += "\xc3\xa9";  // é
    std::string shifted = accented;
    // One leading byte moves each two-byte character to an odd offset, so a cut at echoLimit would
    // split one and the echo keeps echoLimit - 1 bytes.
    shifted.insert(shifted.begin(), 'x');
    struct Case {
        std::string value;
        std::string echoed;
    };
    // The limit covers the kept bytes only: exactly echoLimit bytes pass unchanged, and one more
    // brings the dots on top. Each control character becomes a single question mark.
    for (const Case& c : {
             Case{"", ""},
             Case{"wayland", "wayland"},
             Case{limit, limit},
             Case{limit + "y", limit + "..."},
             Case{std::string(1 << 20, '9'), std::string(echoLimit, '9') + "..."},
             Case{"a\nb\tc\x7f", "a?b?c?"},
             Case{accented, accented.substr(0, echoLimit) + "..."},
             Case{shifted, shifted.substr(0, echoLimit - 1) + "..."},
         }) {
        SCOPED_TRACE(c.value.substr(0, 80));
        EXPECT_EQ(diagnostics::echo(c.value), c.echoed);
    }
}

TEST(Line, IsOneWriteOfPrefixAndPartsCutAtItsLimit)
{
    testing::internal::CaptureStderr();
    // Parts are joined with nothing between them, so the second brings its own comma and the empty
    // one leaves no trace.
    diagnostics::writeLine("caption", {"one", ", two", ""});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: one, two\n");

    testing::internal::CaptureStderr();
    diagnostics::writeLine("caption", {"the value ", std::string(1 << 20, 'v'), " is bad"});
    const std::string cut = testing::internal::GetCapturedStderr();
    // The limit counts the prefix, the dots and the newline too.
    EXPECT_EQ(cut.size(), lineLimit);
    EXPECT_TRUE(cut.starts_with("caption: the value vvv")) << cut.substr(0, 40);
    EXPECT_TRUE(cut.ends_with("v...\n")) << cut.substr(cut.size() - 40);
    EXPECT_EQ(std::ranges::count(cut, '\n'), 1);
}

TEST(Line, LeaveSaysTheLineUnderTheProgramsNameAndEndsWithStatusOne)
{
    // The call runs in a child process, so its exit does not end the test run. The pattern needs
    // the test executable to be named diagnostics_tests.
    EXPECT_EXIT(diagnostics::leave({"the display ", "went away"}), testing::ExitedWithCode(1),
                "^diagnostics_tests: the display went away\n$");
}

TEST(DebugSetting, OneTurnsItOnAndAnythingButZeroIsSaidToBeIgnored)
{
    struct Case {
        const char* value;
        bool on;
        bool problem;
    };
    // A null pointer stands for an unset variable; "10" checks that the whole value is compared,
    // not its first character.
    for (const Case& c :
         {Case{nullptr, false, false}, Case{"", false, false}, Case{"0", false, false},
          Case{"1", true, false}, Case{"yes", false, true}, Case{"10", false, true}}) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        std::string problem;
        EXPECT_EQ(diagnostics::debugFromSetting(c.value, problem), c.on);
        EXPECT_EQ(!problem.empty(), c.problem) << problem;
    }
    std::string problem;
    diagnostics::debugFromSetting(std::string(1 << 16, 'y').c_str(), problem);
    EXPECT_LT(problem.size(), 2 * echoLimit + 40) << "the value is echoed short";
}

}  // namespace
