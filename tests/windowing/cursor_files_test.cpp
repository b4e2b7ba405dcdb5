// The cursor theme's files as the Wayland driver reads them: the Xcursor parser on small files made
// here (the nearest size, the first image of it, every truncation and corrupt field refused), and
// the search through folders and inherited themes in a temporary folder, loops among them included.
#include "wayland/cursor_theme.h"
#include "wayland/xcursor_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using windowing::CursorImage;
using windowing::CursorSearch;
using windowing::CursorTheme;
using windowing::parseXcursor;

// Written twice for an image, in its table entry and in the header of its chunk; the parser must
// refuse a file where the two disagree.
constexpr std::uint32_t imageType = 0xfffd0002;
// A type other than an image's, for entries and chunks that the parser must not take for one.
constexpr std::uint32_t commentType = 0xfffe0001;

// One image of a file, every pixel `fill`.
struct Image {
    // The nominal size that a request is matched against. It is independent of the pixel
    // dimensions: the folder tests use size 24 for an image of a single pixel.
    std::uint32_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t hotspotX = 0;
    std::uint32_t hotspotY = 0;
    std::uint32_t fill = 0;
};

// Appends four bytes, lowest first, whatever the machine's own byte order: 0x72756358 becomes 58
// 63 75 72, the letters of "Xcur".
void put(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Overwrites four bytes in place, in the same byte order as put(). The offset counts from the
// start of the file and is not checked, so offset + 3 must lie inside the vector.
void patch(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An Xcursor file of the images in this order, each in a chunk of its own after the table, with
// `headerPadding` bytes more in the file header than the format's first version has.
std::vector<std::uint8_t> xcursorFile(const std::vector<Image>& images,
                                      std::uint32_t headerPadding = 0)
{
    const std::uint32_t header = 16 + headerPadding;
    std::vector<std::uint8_t> bytes;
    put(bytes, 0x72756358);  // "Xcur"
    put(bytes, header);
    put(bytes, 0x10000);
    put(bytes, static_cast<std::uint32_t>(images.size()));
    // Zero bytes fill the padding, so the table starts where the header's own length field says
    // and not at byte 16.
    bytes.resize(header);
    // Chunks follow the table with no gaps, so each position is the last one plus 36 header bytes
    // and 4 per pixel. For threeSizes the table ends at 16 + 4 * 12 = 64; the chunks then start at
    // 64, 3940, 6280 and 10156, and the file ends at 19408.
    std::uint32_t position = header + 12 * static_cast<std::uint32_t>(images.size());
    for (const Image& image : images) {
        put(bytes, imageType);
        put(bytes, image.size);
        put(bytes, position);
        position += 36 + 4 * image.width * image.height;
    }
    for (const Image& image : images) {
        // The chunk header is nine fields, 36 bytes: its own length, type, nominal size, version,
        // width, height, hot spot and the frame's delay. Width is therefore at byte 16 of the
        // chunk, height at 20 and the hot spot at 24 and 28, which the corruption cases rely on.
        for (std::uint32_t field : {36u, imageType, image.size, 1u, image.width, image.height,
                                    image.hotspotX, image.hotspotY, 50u})
            put(bytes, field);
        for (std::uint32_t i = 0; i < image.width * image.height; ++i)
            put(bytes, image.fill);
    }
    return bytes;
}

// A file of three sizes, listed out of order, with two frames of size 32.
const std::vector<Image> threeSizes = {
    {.size = 32, .width = 32, .height = 30, .hotspotX = 4, .hotspotY = 5, .fill = 0x32},
    {.size = 24, .width = 24, .height = 24, .hotspotX = 3, .hotspotY = 2, .fill = 0x24},
    {.size = 32, .width = 32, .height = 30, .hotspotX = 4, .hotspotY = 5, .fill = 0x3200},
    {.size = 48, .width = 48, .height = 48, .hotspotX = 6, .hotspotY = 7, .fill = 0x48},
};

TEST(XcursorFile, GivesTheFirstImageOfTheNearestSize)
{
    const std::vector<std::uint8_t> file = xcursorFile(threeSizes);
    const struct {
        int wanted;
        // The fill identifies the expected image, so fills must stay distinct. 0x3200, the second
        // frame of size 32, is never expected. A tie goes to the size listed first: 40 is 8 away
        // from both 32 and 48, and 32 comes earlier in the file.
        std::uint32_t fill;
    } cases[] = {
        {24, 0x24}, {32, 0x32}, {48, 0x48},  {0, 0x24},  {25, 0x24}, {31, 0x32},
        {40, 0x32}, {44, 0x48}, {512, 0x48}, {28, 0x32},  // as near 24 as 32: the size listed first
    };
    for (const auto& c : cases) {
        const std::optional<CursorImage> image = parseXcursor(file, c.wanted);
        ASSERT_TRUE(image) << "size " << c.wanted;
        // The fill must be one of threeSizes, since the result of the search is dereferenced
        // without a check.
        const Image& expected = *std::ranges::find(threeSizes, c.fill, &Image::fill);
        EXPECT_EQ(image->pixels,
                  std::vector<std::uint32_t>(expected.width * expected.height, expected.fill))
            << "size " << c.wanted;
        EXPECT_EQ(image->width, static_cast<int>(expected.width));
        EXPECT_EQ(image->height, static_cast<int>(expected.height));
        EXPECT_EQ(image->hotspotX, static_cast<int>(expected.hotspotX));
        EXPECT_EQ(image->hotspotY, static_cast<int>(expected.hotspotY));
    }
}

TEST(XcursorFile, ReadsLittleEndianPixelsAfterALongerHeader)
{
    // With 8 bytes of padding the table begins at byte 24, so a parser that assumed 16 would read
    // zeros as its entry. The four bytes of the pixel all differ, so any wrong byte order shows.
    const std::optional<CursorImage> image =
        parseXcursor(xcursorFile({{.size = 8, .width = 2, .height = 1, .fill = 0x80402010}}, 8), 8);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{0x80402010, 0x80402010}));
}

TEST(XcursorFile, EveryTruncationGivesNoImage)
{
    // The wanted image is the last chunk, so every cut reaches it.
    const std::vector<std::uint8_t> file = xcursorFile(threeSizes);
    // The chunk of size 48 runs from 10156 to 19408, the end of the file, so even the longest cut,
    // 19407 bytes, takes a byte of its last pixel.
    for (std::size_t length = 0; length < file.size(); ++length)
        EXPECT_FALSE(parseXcursor(std::span(file).first(length), 48)) << length << " bytes";
}

TEST(XcursorFile, CorruptFieldsGiveNoImage)
{
    // One image of size 24 at 16 + 12 = 28; its fields from there.
    const std::vector<std::uint8_t> good =
        xcursorFile({{.size = 24, .width = 4, .height = 4, .hotspotX = 1, .hotspotY = 1}});
    // The untouched file must parse first; otherwise the refusals below would prove nothing about
    // the field each one changes.
    ASSERT_TRUE(parseXcursor(good, 24));
    // The table's only entry has its type at 16, size at 20 and position at 24; the file ends at
    // 28 + 36 + 64 = 128. Some values are chosen to wrap in 32 bits: 0x40000000 entries of 12
    // bytes come to 0, and position 0xfffffffc plus 36 comes to 32, inside the file. Height 5
    // needs 80 bytes of pixels where 64 are left.
    const struct {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    } cases[] = {
        {"magic", 0, 0x72756359},
        {"header shorter than its fields", 4, 12},
        {"header past the end", 4, 0xfffffff0},
        {"more entries than the file holds", 12, 100},
        {"entry count that overflows 32 bits", 12, 0x40000000},
        {"entry of no known type", 16, commentType},
        {"position past the end", 24, 0xfffffffc},
        {"position inside the table", 24, 16},
        {"chunk of another type", 28 + 4, commentType},
        {"chunk of another size", 28 + 8, 32},
        {"width 0", 28 + 16, 0},
        {"width over 1024", 28 + 16, 1025},
        {"height over 1024", 28 + 20, 1025},
        {"height past the end", 28 + 20, 5},
        {"largest width, past the end", 28 + 16, 1024},
        {"hot spot right of the image", 28 + 24, 5},
        {"hot spot below the image", 28 + 28, 5},
    };
    for (const auto& c : cases) {
        // Each case patches a fresh copy, so exactly one field is wrong at a time.
        std::vector<std::uint8_t> file = good;
        patch(file, c.offset, c.value);
        EXPECT_FALSE(parseXcursor(file, 24)) << c.what;
    }
}

TEST(XcursorFile, AWholeImageWithASideOver1024IsRefused)
{
    // These files hold all their pixels, so only the limit on a side can refuse them. The patched
    // sides of 1025 in CorruptFieldsGiveNoImage also run past the end of the file and would be
    // refused for that alone.
    for (const auto& [width, height] : {std::pair{1025u, 1u}, {1u, 1025u}})
        EXPECT_FALSE(
            parseXcursor(xcursorFile({{.size = 24, .width = width, .height = height}}), 24))
            << width << "x" << height;
    // The limit is inclusive: 1024 on both sides is still read.
    EXPECT_TRUE(parseXcursor(xcursorFile({{.size = 24, .width = 1024, .height = 1024}}), 24));
}

TEST(XcursorFile, AFileWithoutImagesGivesNone)
{
    std::vector<std::uint8_t> file = xcursorFile({{.size = 24, .width = 1, .height = 1}});
    // The entry and the chunk are changed together, so they agree with each other and the file is
    // merely without images. The last check has an empty table instead.
    patch(file, 16, commentType);
    patch(file, 28 + 4, commentType);
    EXPECT_FALSE(parseXcursor(file, 24));
    EXPECT_FALSE(parseXcursor(xcursorFile({}), 24));
}

TEST(CursorTheme, InheritsLinesAreReadAsLibXcursorDoes)
{
    using Themes = std::vector<std::string>;
    // The key must start its line and be followed by its equals sign, with spaces allowed between;
    // only the first such line counts. Spaces, tabs, commas and semicolons all separate names, and
    // a carriage return is not part of one.
    const struct {
        const char* text;
        Themes themes;
    } cases[] = {
        {"[Icon Theme]\nName=Top\nInherits=Adwaita\n", {"Adwaita"}},
        {"Inherits = a, b;c\td\r\n", {"a", "b", "c", "d"}},
        {"Inherits=a\nInherits=b\n", {"a"}},
        {"InheritsNot=a\nInherits=b", {"b"}},
        {" Inherits=a\n", {}},
        {"Name=x\n", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowing::parseInherits(c.text), c.themes) << c.text;
}

TEST(CursorTheme, SearchPathIsLibWaylandCursorsUnlessXcursorPathGivesOne)
{
    using Folders = std::vector<std::string>;
    const Folders after = {"/usr/share/icons", "/usr/share/pixmaps"};
    // A given cursor path replaces the whole default list, and its empty entries are dropped. "~"
    // stands for the home folder, and an entry that needs it is left out when there is none. An
    // absolute data home takes the place of ~/.local/share; a relative one is ignored.
    const struct {
        const char* cursorPath;
        const char* dataHome;
        const char* home;
        Folders folders;
    } cases[] = {
        {nullptr,
         nullptr,
         "/h",
         {"/h/.local/share/icons", "/h/.icons", "/usr/share/icons", "/usr/share/pixmaps",
          "/h/.cursors", "/usr/share/cursors/xorg-x11"}},
        {nullptr,
         "/data",
         "/h",
         {"/data/icons", "/h/.icons", "/usr/share/icons", "/usr/share/pixmaps", "/h/.cursors",
          "/usr/share/cursors/xorg-x11"}},
        {nullptr,
         "relative",
         nullptr,
         {"/usr/share/icons", "/usr/share/pixmaps", "/usr/share/cursors/xorg-x11"}},
        {"/a:~/b::/c:", "/data", "/h", {"/a", "/h/b", "/c"}},
        {"~/b:/a", nullptr, nullptr, {"/a"}},
        {"", nullptr, "/h", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(windowing::cursorSearchPath(c.cursorPath, c.dataHome, c.home), c.folders)
            << (c.cursorPath ? c.cursorPath : "(unset)");
}

// Themes in two folders of a search path, in a temporary folder. Each cursor file's pixels say
// which one it is.
class CursorThemeFolders : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() writes the unique name over the X's, so it needs a writable string of its own.
        std::string path = (fs::temp_directory_path() / "cursor-theme-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(path.data()));
        root_ = path;
    }
    void TearDown() override { fs::remove_all(root_); }

    // The image is a single pixel of nominal size 24, the size found() asks for. The tag must not
    // be 0, which found() returns for no image.
    void writeCursor(const std::string& folder, const std::string& theme, const std::string& name,
                     std::uint32_t tag)
    {
        writeFile(root_ / folder / theme / "cursors" / name,
                  xcursorFile({{.size = 24, .width = 1, .height = 1, .fill = tag}}));
    }
    void writeIndex(const std::string& folder, const std::string& theme, const std::string& text)
    {
        writeFile(root_ / folder / theme / "index.theme", {text.begin(), text.end()});
    }
    static void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // The tag of the file `name` comes from, 0 where none is found.
    std::uint32_t found(const std::string& theme, const std::string& name)
    {
        // A new theme object for every lookup, so no result can come from what an earlier one
        // loaded. The folder "first" is searched before "second".
        CursorTheme themes(
            CursorSearch{.folders = {(root_ / "first").string(), (root_ / "second").string()},
                         .theme = theme,
                         .size = 24});
        const std::optional<CursorImage> image = themes.load(name);
        return image ? image->pixels.at(0) : 0;
    }

    fs::path root_;
};

// The order is depth first: a theme in every folder, then its first inherited theme with all that
// one inherits, then the next. For bottom_side that is top, middle, base, so 5 is found; going
// breadth first would reach side earlier and give 6.
TEST_F(CursorThemeFolders, EveryFolderOfAThemeComesBeforeTheThemesItInherits)
{
    writeIndex("first", "top", "Inherits=middle,side\n");
    writeIndex("second", "middle", "Inherits=base\n");
    writeCursor("first", "top", "left_ptr", 1);
    writeCursor("second", "top", "left_ptr", 2);
    writeCursor("second", "top", "top_side", 3);
    writeCursor("first", "base", "top_side", 4);
    writeCursor("first", "base", "bottom_side", 5);
    writeCursor("first", "side", "bottom_side", 6);
    writeCursor("first", "side", "left_side", 7);

    EXPECT_EQ(found("top", "left_ptr"), 1u);     // the first folder's
    EXPECT_EQ(found("top", "top_side"), 3u);     // the theme's own, in the second folder
    EXPECT_EQ(found("top", "bottom_side"), 5u);  // the first inherited theme's, through its own
    EXPECT_EQ(found("top", "left_side"), 7u);    // the second inherited theme's
    EXPECT_EQ(found("top", "right_side"), 0u);
    EXPECT_EQ(found("middle", "left_ptr"), 0u);  // an inherited theme does not see its heirs
}

TEST_F(CursorThemeFolders, ThemesInheritingInALoopEndTheSearch)
{
    writeIndex("first", "a", "Inherits=b\n");
    writeIndex("first", "b", "Inherits=a;c\n");
    writeIndex("second", "c", "Inherits=c,a\n");
    writeCursor("second", "c", "left_ptr", 1);

    // The arrow is three themes away, through a, b and c. The two lookups after it name a cursor
    // that no theme has, so they must exhaust the loops and still return.
    EXPECT_EQ(found("a", "left_ptr"), 1u);
    EXPECT_EQ(found("a", "top_side"), 0u);
    EXPECT_EQ(found("c", "top_side"), 0u);
}

TEST_F(CursorThemeFolders, AnIndexThatInheritsItsOwnThemeLeavesItToTheNextFolders)
{
    // The search must go on to the second folder's index for the same theme. Stopping at the first
    // index would leave only the theme itself to follow, and the arrow in "system" would not be
    // found.
    writeIndex("first", "default", "[Icon Theme]\nInherits=default\n");
    writeIndex("second", "default", "[Icon Theme]\nInherits=system\n");
    writeCursor("second", "system", "left_ptr", 1);

    EXPECT_EQ(found("default", "left_ptr"), 1u);
}

TEST_F(CursorThemeFolders, InheritanceIsFollowedSixteenThemesDeep)
{
    // Theme n inherits n + 1, so theme 16 is sixteen steps from theme 0 and is still searched,
    // while 17 is one step too far although its cursor exists.
    for (int theme = 0; theme < 20; ++theme)
        writeIndex("first", std::to_string(theme), "Inherits=" + std::to_string(theme + 1));
    writeCursor("first", "16", "left_ptr", 1);
    writeCursor("first", "17", "top_side", 2);

    EXPECT_EQ(found("0", "left_ptr"), 1u);
    EXPECT_EQ(found("0", "top_side"), 0u);
}

TEST_F(CursorThemeFolders, AFileThatDoesNotReadIsSaidAndPassedOver)
{
    writeFile(root_ / "first" / "top" / "cursors" / "left_ptr",
              {'X', 'c', 'u', 'r', 0, 0});  // truncated
    writeCursor("second", "top", "left_ptr", 2);

    // Capturing must start before the lookup, which is when the message is printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(found("top", "left_ptr"), 2u);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find((root_ / "first/top/cursors/left_ptr").string()), said.npos) << said;
}

// What a user's folders may hold where a cursor file or a theme's index is looked for: each is
// passed over at once, with one line at most, and the search goes on.
TEST_F(CursorThemeFolders, FilesThatAreNotSmallRegularOnesArePassedOverWithOneLineAtMost)
{
    const fs::path cursor = root_ / "first" / "top" / "cursors" / "left_ptr";
    const fs::path index = root_ / "first" / "top" / "index.theme";
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a reader
    // that did not look at the file's kind first would hang here.
    const auto fifo = [](const fs::path& path) {
        fs::create_directories(path.parent_path());
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    };
    const auto largeIndex = [&](std::size_t bytes) {
        writeIndex("first", "top", "Inherits=base\n");
        fs::resize_file(index, bytes);  // a sparse file: NUL bytes after the line
    };
    // The theme's own arrow is 2 in the second folder; the theme it inherits has a cursor 3.
    const struct {
        const char* what;
        // Runs on an empty folder and touches only "first"; the loop then adds the usable files in
        // "second".
        std::function<void()> make;
        const char* name;
        std::uint32_t found;
        const char* said;  // in the one line, or null for none
    } cases[] = {
        {"a FIFO as the cursor file", [&] { fifo(cursor); }, "left_ptr", 2,
         "is not a regular file"},
        {"a folder as the cursor file", [&] { fs::create_directories(cursor); }, "left_ptr", 2,
         "is not a regular file"},
        {"a FIFO as the index", [&] { fifo(index); }, "right_side", 0, "is not a regular file"},
        {"an index of 100 MiB, NUL bytes after its line", [&] { largeIndex(100 << 20); },
         "right_side", 3, "is larger than 256 KiB; only its start is read"},
        {"an index whose Inherits line goes on in NUL bytes",
         [&] {
             writeIndex("first", "top", "Inherits=");
             // 200 KiB stays under the 256 KiB limit, so no line about the size is due, and the
             // value made of NUL bytes must name no theme.
             fs::resize_file(index, 200 << 10);
         },
         "right_side", 0, nullptr},
        {"an index naming themes with NUL bytes and control characters",
         [&] { writeIndex("first", "top", std::string("Inherits=\0base,b\x01se\n", 19)); },
         "right_side", 0, nullptr},
    };
    for (const auto& c : cases) {
        // Clears the FIFO, folder or index of the previous case. This removes the root itself too,
        // so it is made again.
        fs::remove_all(root_);
        fs::create_directories(root_);
        c.make();
        writeCursor("second", "top", "left_ptr", 2);
        writeCursor("second", "base", "right_side", 3);
        testing::internal::CaptureStderr();
        // right_side exists only in "base", which only the index in "first" can lead to: 3 means
        // its Inherits line was followed, 0 that it was not.
        EXPECT_EQ(found("top", c.name), c.found) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::ranges::count(said, '\n'), c.said ? 1 : 0) << c.what << ": " << said;
        if (c.said) {
            EXPECT_NE(said.find(c.said), said.npos) << c.what << ": " << said;
        }
    }
}

TEST_F(CursorThemeFolders, NamesThatLeaveTheThemesFolderAreRefused)
{
    writeCursor("first", "top", "left_ptr", 1);
    // Joined as a path, first/../first/top is the real folder of "top" with its arrow, so the 0
    // expected for "heir" depends on the name being refused.
    writeIndex("first", "heir", "Inherits=../first/top\n");
    writeIndex("first", "dotted", "Inherits=..\n");

    EXPECT_EQ(found("top", "../top/cursors/left_ptr"), 0u);
    EXPECT_EQ(found("heir", "left_ptr"), 0u);
    EXPECT_EQ(found("dotted", "left_ptr"), 0u);
    EXPECT_EQ(found("..", "left_ptr"), 0u);
}

}  // namespace
