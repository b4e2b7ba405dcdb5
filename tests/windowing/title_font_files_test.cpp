// The title's font as the file at its path may be: DejaVu Sans Bold with a few bytes of its
// metrics patched in a copy made here (a line of negative height, one too high, advances of many
// ems), a FIFO, a folder and a file too large to be a font. Each gives no text, said in one line,
// and never waits; the copy unpatched draws the title and says nothing.
#include "title_bar/title_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using windowing::title_bar::TitleFont;
using windowing::title_bar::titleFontPath;

using Bytes = std::vector<std::uint8_t>;

std::uint32_t readBig(const Bytes& bytes, std::size_t offset, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes.at(offset + i);
    return value;
}

void writeBig16(Bytes& bytes, std::size_t offset, int value)
{
    bytes.at(offset) = static_cast<std::uint8_t>(value >> 8);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value);
}

// Where a table of a TrueType font starts, from the font's table directory.
std::size_t tableOffset(const Bytes& font, const char (&tag)[5])
{
    const std::uint32_t tables = readBig(font, 4, 2);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::equal(tag, tag + 4, font.begin() + static_cast<std::ptrdiff_t>(record)))
            return readBig(font, record + 8, 4);
    }
    throw std::runtime_error(std::string("the font has no table ") + tag);
}

// A temporary folder holding the file the font is opened from.
class TitleFontFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::ifstream original(titleFontPath, std::ios::binary);
        if (!original)
            GTEST_SKIP() << "fonts-dejavu-core is not installed";
        font_.assign(std::istreambuf_iterator<char>(original), {});
        std::string path = (fs::temp_directory_path() / "title-font-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(path.data()));
        root_ = path;
    }
    void TearDown() override
    {
        if (!root_.empty())
            fs::remove_all(root_);
    }

    // Writes the font with `patch` made to its bytes.
    fs::path writeFont(const std::function<void(Bytes&)>& patch)
    {
        Bytes bytes = font_;
        patch(bytes);
        std::ofstream(path(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path();
    }
    fs::path path() const { return root_ / "font.ttf"; }

    // Whether the font at the path draws the title, and what was said on the way.
    static std::pair<bool, std::string> drawsTitle(const fs::path& path)
    {
        testing::internal::CaptureStderr();
        std::unique_ptr<TitleFont> font = TitleFont::open(path);
        const bool draws = font && !font->render("Our Direct3D Program", 14, 100000).empty() &&
                           !font->render("Our Direct3D Program", 28, 100000).empty();
        return {draws, testing::internal::GetCapturedStderr()};
    }

    Bytes font_;
    fs::path root_;
};

TEST_F(TitleFontFiles, MetricsOutOfBoundsGiveNoTextAndOneLine)
{
    const auto hhea = [](Bytes& font, std::size_t field, int value) {
        writeBig16(font, tableOffset(font, "hhea") + field, value);
    };
    const struct {
        const char* what;
        std::function<void(Bytes&)> patch;
    } cases[] = {
        {"ascender -2000 below descender +2000",
         [&](Bytes& font) {
             hhea(font, 4, -2000);
             hhea(font, 6, 2000);
         }},
        {"ascender of 15 ems", [&](Bytes& font) { hhea(font, 4, 30000); }},
        {"descender of 15 ems", [&](Bytes& font) { hhea(font, 6, -30000); }},
        {"every advance 32 ems",
         [&](Bytes& font) {
             const std::size_t hmtx = tableOffset(font, "hmtx");
             const std::uint32_t metrics = readBig(font, tableOffset(font, "hhea") + 34, 2);
             for (std::uint32_t i = 0; i < metrics; ++i)
                 writeBig16(font, hmtx + 4 * i, 0xffff);
         }},
    };
    ASSERT_EQ(drawsTitle(writeFont([](Bytes&) {})), std::pair(true, std::string()));
    for (const auto& c : cases) {
        const auto [draws, said] = drawsTitle(writeFont(c.patch));
        EXPECT_FALSE(draws) << c.what;
        EXPECT_EQ(std::ranges::count(said, '\n'), 1) << c.what << ": " << said;
        EXPECT_NE(said.find(path().string()), said.npos) << c.what << ": " << said;
    }
}

TEST_F(TitleFontFiles, APathThatIsNoRegularFileOfAFontsSizeIsNotWaitedOn)
{
    const struct {
        const char* what;
        std::function<void()> make;
        const char* said;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path().c_str(), 0600), 0); }, "is not a regular file"},
        {"a folder", [&] { fs::create_directory(path()); }, "is not a regular file"},
        {"a file of 33 MiB",
         [&] {
             writeFont([](Bytes&) {});
             fs::resize_file(path(), 33 << 20);
         },
         "is larger than 32 MiB"},
    };
    for (const auto& c : cases) {
        fs::remove_all(path());
        c.make();
        const auto [draws, said] = drawsTitle(path());
        EXPECT_FALSE(draws) << c.what;
        EXPECT_EQ(std::ranges::count(said, '\n'), 1) << c.what << ": " << said;
        EXPECT_NE(said.find(c.said), said.npos) << c.what << ": " << said;
    }
}

}  // namespace
