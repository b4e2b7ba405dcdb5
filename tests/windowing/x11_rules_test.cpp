// The X11 driver's pure rules: what WM_NORMAL_HINTS tells the window manager of a new window, the
// Latin-1 title WM_NAME carries, what an X error is called and means, and whose request it answers,
// and which of the window's pixels show a changed part of an image the server scales over it.
#include "x11/x11_errors.h"
#include "x11/x11_hints.h"
#include "x11/x11_server_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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

// The codes of the extensions on a made-up server: major opcode, first error.
constexpr XExtensionTable extensions = {
    XExtensionCodes{130, 128},  // MIT-SHM
    XExtensionCodes{148, 0},    // Present, which has no errors of its own
    XExtensionCodes{138, 140},  // XFixes
    XExtensionCodes{140, 147},  // RandR
    XExtensionCodes{139, 142},  // RENDER
    XExtensionCodes{135, 137},  // XKB
};

TEST(XErrors, AreNamedByTheirRequestAndErrorAndMeanWhatTheFailedRequestWasFor)
{
    struct Case {
        XError error;
        const char* names;
        XErrorMeaning meaning;
    };
    const Case cases[] = {
        {{3, 148, 1}, "PresentPixmap: BadWindow", XErrorMeaning::windowGone},
        {{9, 72, 0}, "PutImage: BadDrawable", XErrorMeaning::windowGone},
        {{9, 130, 3}, "ShmPutImage: BadDrawable", XErrorMeaning::windowGone},
        {{3, 18, 0}, "ChangeProperty: BadWindow", XErrorMeaning::windowGone},
        {{8, 130, 3}, "ShmPutImage: BadMatch", XErrorMeaning::refused},
        {{128, 130, 2}, "ShmDetach: BadShmSeg", XErrorMeaning::refused},
        {{140, 138, 11}, "XFixesSetRegion: BadRegion", XErrorMeaning::refused},
        {{2, 148, 2}, "PresentNotifyMSC: BadValue", XErrorMeaning::refused},
        {{11, 1, 0}, "CreateWindow: BadAlloc", XErrorMeaning::refused},
        {{5, 18, 0}, "ChangeProperty: BadAtom", XErrorMeaning::optional},
        {{8, 25, 0}, "SendEvent: BadMatch", XErrorMeaning::optional},
        {{2, 140, 4}, "RRSelectInput: BadValue", XErrorMeaning::optional},
        {{148, 140, 20}, "RRGetCrtcInfo: BadRRCrtc", XErrorMeaning::optional},
        {{137, 135, 1}, "XkbSelectEvents: BadKeyboard", XErrorMeaning::optional},
        // The window's picture goes with the window.
        {{143, 139, 8}, "RenderComposite: BadPicture", XErrorMeaning::windowGone},
        {{142, 139, 4}, "RenderCreatePicture: BadPictFormat", XErrorMeaning::refused},
        // What the tables do not know is named by its numbers and taken as needed.
        {{8, 99, 0}, "request 99: BadMatch", XErrorMeaning::refused},
        {{200, 201, 7}, "request 201.7: error 200", XErrorMeaning::refused},
        // A minor code known for another extension names nothing here.
        {{2, 130, 4}, "request 130.4: BadValue", XErrorMeaning::refused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeXError(extensions, c.error), c.names);
        EXPECT_EQ(meaningOf(extensions, c.error), c.meaning) << c.names;
    }
}

TEST(XErrors, AnExtensionTheServerLacksNamesNoRequestOrError)
{
    XExtensionTable withoutPresent = extensions;
    withoutPresent[static_cast<std::size_t>(XExtension::present)] = {};
    EXPECT_EQ(describeXError(withoutPresent, {3, 148, 1}), "request 148.1: BadWindow");
    XExtensionTable withoutShm = extensions;
    withoutShm[static_cast<std::size_t>(XExtension::shm)] = {};
    EXPECT_EQ(describeXError(withoutShm, {128, 1, 0}), "CreateWindow: error 128");
}

// One part's requests interleaved with another's: each owns its own until the server has handled
// them, across the wrap of the 32-bit sequence numbers too.
TEST(SentRequests, OwnTheirRequestsAloneUntilTheServerHasHandledThem)
{
    for (const std::uint32_t start : {std::uint32_t{100}, std::uint32_t{0xFFFFFFFE}}) {
        SentRequests ours;
        for (const std::uint32_t step : {0u, 1u, 2u, 5u, 6u, 9u})
            ours.sent(start + step);
        for (std::uint32_t step = 0; step < 12; ++step) {
            const bool own = step <= 2 || step == 5 || step == 6 || step == 9;
            EXPECT_EQ(ours.owns(start + step), own) << start << "+" << step;
        }
        EXPECT_FALSE(ours.owns(start - 1));
        ours.handledBefore(start + 6);  // the run of 5 and 6 may still be answered
        for (const std::uint32_t step : {0u, 1u, 2u})
            EXPECT_FALSE(ours.owns(start + step)) << start << "+" << step;
        for (const std::uint32_t step : {5u, 6u, 9u})
            EXPECT_TRUE(ours.owns(start + step)) << start << "+" << step;
        ours.handledBefore(start + 10);
        EXPECT_FALSE(ours.owns(start + 9));
    }
}

}  // namespace

namespace {

// The image's pixels along one axis that window pixel `j` reads when the server scales `image`
// pixels over `window`: the one under its centre for nearest, the two around it for bilinear,
// kept inside the image as a padded picture is.
std::pair<int, int> pixelsRead(int j, int image, int window, present::StretchFilter filter)
{
    const double at = (j + 0.5) * image / window;
    if (filter == present::StretchFilter::nearest) {
        const int under = std::min(image - 1, static_cast<int>(at));
        return {under, under};
    }
    const int below = static_cast<int>(std::floor(at - 0.5));
    return {std::clamp(below, 0, image - 1), std::clamp(below + 1, 0, image - 1)};
}

}  // namespace

// Each changed span of the image maps to a span of the window that holds every window pixel
// reading it, on both axes: exactly those where nearest makes whole blocks, at most two more on
// each side where bilinear blends.
TEST(ScaledDamage, HoldsEveryWindowPixelThatReadsAChangedPixelAndLittleMore)
{
    struct Case {
        int image;
        int window;
    };
    const Case cases[] = {{800, 784},  {600, 561},  {800, 1176}, {600, 1122}, {800, 1600},
                          {600, 1200}, {800, 3840}, {600, 2160}, {800, 800},  {600, 300}};
    for (const auto& [image, window] : cases) {
        const present::StretchFilter filter = present::filterFor(image, image, window, window);
        for (const auto& [begin, end] :
             {std::pair{0, 1}, std::pair{1, 2}, std::pair{image / 2, image / 2 + 1},
              std::pair{image - 1, image}, std::pair{37, 301}, std::pair{0, image}}) {
            SCOPED_TRACE(testing::Message()
                         << image << " -> " << window << ": [" << begin << ", " << end << ")");
            int first = window;  // the window pixels that read a changed pixel
            int last = -1;
            for (int j = 0; j < window; ++j)
                if (const auto [low, high] = pixelsRead(j, image, window, filter);
                    high >= begin && low < end) {
                    first = std::min(first, j);
                    last = std::max(last, j);
                }
            const present::Rect across =
                scaledDamage({begin, 0, end - begin, 1}, {image, 1}, {window, 1}, filter);
            const present::Rect down =
                scaledDamage({0, begin, 1, end - begin}, {1, image}, {1, window}, filter);
            for (const auto& [from, length] :
                 {std::pair{across.x, across.width}, std::pair{down.y, down.height}}) {
                EXPECT_LE(from, first);
                EXPECT_GE(from + length, last + 1);
                const int slack =
                    filter == present::StretchFilter::nearest ? 0 : 2 * window / image + 2;
                EXPECT_GE(from, first - slack);
                EXPECT_LE(from + length, last + 1 + slack);
            }
        }
    }
}

// The damage of a frame gathered for the server's composite: at most the number asked for, each a
// band of consecutive rectangles that covers them, empty ones left out, and few left as they are.
TEST(GatherHulls, CoverEveryRectangleInAtMostTheNumberAsked)
{
    std::vector<present::Rect> slivers;
    for (int i = 0; i < 470; ++i)
        slivers.push_back({(i * 37) % 700, i, 1 + i % 3, 1});
    slivers.push_back({5, 5, 0, 9});  // empty: no hull reaches for it
    const std::vector<present::Rect> few = {{1, 2, 3, 4}, {50, 60, 7, 8}};
    const auto inside = [](const present::Rect& rect, const present::Rect& hull) {
        return rect.x >= hull.x && rect.y >= hull.y && rect.x + rect.width <= hull.x + hull.width &&
               rect.y + rect.height <= hull.y + hull.height;
    };
    std::vector<present::Rect> hulls;
    for (const std::size_t most : {std::size_t{1}, std::size_t{16}}) {
        gatherHulls(slivers, most, hulls);
        EXPECT_LE(hulls.size(), most);
        for (const present::Rect& sliver : std::span(slivers).first(470))
            EXPECT_TRUE(
                std::ranges::any_of(hulls, [&](const auto& h) { return inside(sliver, h); }));
        // Bands of consecutive slivers: each spans about its share of the rows (the empty one would
        // stretch the last up to row 5).
        for (const present::Rect& hull : hulls)
            EXPECT_LE(hull.height, static_cast<int>(470 / most + 1));
    }
    gatherHulls(few, 16, hulls);
    EXPECT_EQ(hulls, few);
}
