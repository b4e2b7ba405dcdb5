// Fuzzes the title's font through its metrics: the input overwrites, from their start, the tables
// of DejaVu Sans Bold that give its size and advances (hhea, head, OS/2, maxp, then hmtx), one
// after another; the font so patched is opened from its file as the title bar opens it and the
// title drawn at 14 and 28 pixels. Whatever the metrics, the font opens or not without a crash
// (AddressSanitizer and UndefinedBehaviorSanitizer watch), and a title it draws is a line within
// the width given, its baseline inside it and no higher than 8 times the size.
#include "fuzz_support.h"

#include "title_bar/title_text.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using windowing::title_bar::TitleFont;
using Bytes = std::vector<std::uint8_t>;

// A part of the font that the input overwrites.
struct Region {
    std::size_t offset = 0;
    std::size_t length = 0;
};

std::uint32_t readBig(const Bytes& bytes, std::size_t offset, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes.at(offset + i);
    return value;
}

// The font's bytes, the regions of its metrics in the order the input fills them, and a file of
// its own the patched font is written to and opened from.
struct Font {
    Bytes bytes;
    std::vector<Region> regions;
    int file = -1;
    std::string path;
};

Font loadFont()
{
    Font font;
    std::ifstream original(windowing::title_bar::titleFontPath, std::ios::binary);
    font.bytes.assign(std::istreambuf_iterator<char>(original), {});
    if (font.bytes.size() < 12) {
        std::fprintf(stderr, "fuzz_title_font needs %s (fonts-dejavu-core)\n",
                     windowing::title_bar::titleFontPath);
        std::exit(1);
    }
    const std::uint32_t tables = readBig(font.bytes, 4, 2);
    for (const char* tag : {"hhea", "head", "OS/2", "maxp", "hmtx"})
        for (std::uint32_t i = 0; i < tables; ++i) {
            const std::size_t record = 12 + 16 * i;
            if (std::equal(tag, tag + 4, font.bytes.begin() + static_cast<std::ptrdiff_t>(record)))
                font.regions.push_back(
                    {readBig(font.bytes, record + 8, 4),
                     std::min<std::size_t>(readBig(font.bytes, record + 12, 4), 256)});
        }
    font.file = memfd_create("fuzz-title-font", MFD_CLOEXEC);
    font.path = "/proc/self/fd/" + std::to_string(font.file);
    return font;
}

// The font with the input written over its regions, in order.
Bytes patched(const Font& font, const std::uint8_t* data, std::size_t size)
{
    Bytes bytes = font.bytes;
    for (const Region& region : font.regions) {
        const std::size_t count = std::min(region.length, size);
        std::copy_n(data, count, bytes.begin() + static_cast<std::ptrdiff_t>(region.offset));
        data += count;
        size -= count;
    }
    return bytes;
}

void checkTitle(TitleFont& font, int pixelSize)
{
    constexpr int width = 400;
    const windowing::title_bar::TextImage line =
        font.render("Our Direct3D Program \xE2\x80\xA6", pixelSize, width);
    if (line.empty())
        return;
    fuzz::require(line.width <= width, "a title fits the width given");
    fuzz::require(line.height > 0 && line.height <= 8 * pixelSize,
                  "a title is no higher than 8 times its size");
    fuzz::require(line.baseline > 0 && line.baseline <= line.height,
                  "a title's baseline lies within it");
    fuzz::require(line.coverage.size() == static_cast<std::size_t>(line.width) * line.height,
                  "a title has width x height pixels");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Font font = loadFont();
    const Bytes bytes = patched(font, data, size);
    if (ftruncate(font.file, 0) != 0 ||
        pwrite(font.file, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    std::unique_ptr<TitleFont> title = TitleFont::open(font.path);
    if (!title)
        return 0;
    checkTitle(*title, 14);
    checkTitle(*title, 28);
    return 0;
}
