// End-to-end tests of the viewer's cursors on weston nested in a private X server, with cursor
// themes a user's home may hold in ~/.icons: themes inheriting each other in loops, FIFOs where
// the index or a cursor file should be, an index of 100 MiB going on in NUL bytes, and a cursor
// of 23200 x 23200 pixels. With the pointer on the title bar, each gives the built-in arrow (black
// with a white edge) and at most one line, the frames go on, and SIGTERM ends the viewer with code
// 0; under CONEVIEW_DEBUG=1 the built-in arrow is said. A theme with an arrow of its own shows that
// one.
#include "frames.h"
#include "viewer_launch.h"
#include "wayland_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using e2e::exitTime;
using e2e::showTime;

void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void put(std::string& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<char>(value >> shift));
}

// An Xcursor file of one image, its hot spot at the top left, every pixel `argb`; the pixels of
// a large one are left to the file's holes.
void writeCursor(const fs::path& path, std::uint32_t side, std::uint32_t argb)
{
    constexpr std::uint32_t imageType = 0xfffd0002;
    std::string bytes;
    for (std::uint32_t field : {0x72756358u, 16u, 0x10000u, 1u, imageType, 24u, 28u})
        put(bytes, field);
    for (std::uint32_t field : {36u, imageType, 24u, 1u, side, side, 0u, 0u, 0u})
        put(bytes, field);
    if (side <= 64)
        for (std::uint32_t i = 0; i < side * side; ++i)
            put(bytes, argb);
    writeFile(path, bytes);
    fs::resize_file(path, bytes.size() + std::uintmax_t{4} * side * side);
}

void makeFifo(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("no FIFO at " + path.string());
}

// A home whose ~/.icons is the only cursor path, the theme being "default".
struct ThemeCase {
    const char* name;
    std::function<void(const fs::path& icons)> make;
    const char* said;               // in the one line said, or null for none
    std::uint32_t arrowColour = 0;  // the theme's own arrow's, 0 for the built-in one
    bool debug = false;             // with CONEVIEW_DEBUG=1
};

void PrintTo(const ThemeCase& theme, std::ostream* out)
{
    *out << theme.name;
}

void inheritsInARing(const fs::path& icons, int themes)
{
    for (int i = 0; i < themes; ++i) {
        const std::string next = i + 1 == themes ? "default" : "ring" + std::to_string(i + 1);
        writeFile(icons / (i == 0 ? "default" : "ring" + std::to_string(i)) / "index.theme",
                  "[Icon Theme]\nInherits=" + next + "\n");
    }
}

const ThemeCase themeCases[] = {
    {"SelfInheriting", [](const fs::path& icons) { inheritsInARing(icons, 1); }, nullptr},
    {"SelfInheritingWhenDebugging", [](const fs::path& icons) { inheritsInARing(icons, 1); },
     "no cursor theme has an arrow; the built-in one shows", 0, true},
    {"TwoInheritingEachOther", [](const fs::path& icons) { inheritsInARing(icons, 2); }, nullptr},
    {"RingOf30", [](const fs::path& icons) { inheritsInARing(icons, 30); }, nullptr},
    {"FifoIndex", [](const fs::path& icons) { makeFifo(icons / "default/index.theme"); },
     "is not a regular file"},
    {"FifoArrow", [](const fs::path& icons) { makeFifo(icons / "default/cursors/left_ptr"); },
     "is not a regular file"},
    {"IndexOf100MiBInNulBytes",
     [](const fs::path& icons) {
         writeFile(icons / "default/index.theme", "[Icon Theme]\nInherits=");
         fs::resize_file(icons / "default/index.theme", 100 << 20);
     },
     "is larger than 256 KiB"},
    {"ArrowOf23200Squared",
     [](const fs::path& icons) { writeCursor(icons / "default/cursors/left_ptr", 23200, 0); },
     "is larger than 64 MiB"},
    {"OwnArrow",
     [](const fs::path& icons) { writeCursor(icons / "default/cursors/left_ptr", 16, 0xffff0000); },
     nullptr, 0xff0000},
};

class CursorThemeTest : public testing::TestWithParam<ThemeCase> {
protected:
    void SetUp() override
    {
        std::string path = (fs::temp_directory_path() / "cursor-home-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(path.data()));
        home_ = path;
        GetParam().make(home_ / ".icons");
        std::vector<std::string> environment{
            "ASAN_OPTIONS=detect_leaks=0", "HOME=" + home_.string(),
            "XCURSOR_PATH=" + (home_ / ".icons").string(), "XCURSOR_THEME=", "XCURSOR_SIZE=24"};
        if (GetParam().debug)
            environment.emplace_back("CONEVIEW_DEBUG=1");
        viewer_ = std::make_unique<e2e::WaylandViewer>(compositor_, CONEVIEW_BINARY, environment,
                                                       std::vector{std::pair{errors_.fd(), 2}});
    }
    void TearDown() override
    {
        viewer_.reset();
        fs::remove_all(home_);
    }

    fs::path home_;
    e2e::Compositor compositor_;
    e2e::ErrorOutput errors_;
    std::unique_ptr<e2e::WaylandViewer> viewer_;
};

// How many pixels of the area are of the colour.
int countOf(const e2e::Image& image, std::uint32_t colour)
{
    return static_cast<int>(std::ranges::count(image.pixels, colour));
}

TEST_P(CursorThemeTest, OnTheTitleBarTheArrowShowsAndTheFramesGoOn)
{
    const std::optional<e2e::Rect> inside = viewer_->inside();
    ASSERT_TRUE(inside);
    // Left of the title, in the caption: the arrow's tip here, the bar's grey all round it.
    const e2e::Point tip{inside->x + 20, inside->y - 34};
    compositor_.xServer().movePointer(tip.x, tip.y);
    const e2e::Rect underArrow{tip.x, tip.y, 12, 19};
    const std::uint32_t colour = GetParam().arrowColour;
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            const e2e::Image arrow = compositor_.screen(underArrow);
            return colour ? countOf(arrow, colour) > 50
                          : countOf(arrow, 0x000000) > 30 && countOf(arrow, 0xffffff) > 20;
        },
        showTime))
        << "no arrow under the pointer";

    const e2e::Image before = viewer_->capture(*inside);
    EXPECT_TRUE(e2e::waitUntil([&] { return viewer_->capture(*inside) != before; }, showTime))
        << "the frames stopped";
    viewer_->process().signal(SIGTERM);
    EXPECT_EQ(viewer_->process().waitForExit(exitTime), 0);
    const std::string said = errors_.text();
    if (const char* expected = GetParam().said) {
        EXPECT_EQ(std::ranges::count(said, '\n'), 1) << said;
        EXPECT_NE(said.find(expected), said.npos) << said;
    } else {
        EXPECT_EQ(said, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Themes, CursorThemeTest, testing::ValuesIn(themeCases),
                         [](const testing::TestParamInfo<ThemeCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
