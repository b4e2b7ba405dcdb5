#include "xcursor_file.h"

namespace windowing {
namespace {

constexpr std::uint32_t fileMagic = 0x72756358;  // "Xcur" read as a little-endian number
constexpr std::uint32_t imageType = 0xfffd0002;
constexpr std::uint64_t fileHeaderBytes = 16;  // magic, header length, version, entry count
constexpr std::uint64_t entryBytes = 12;       // type, nominal size, position
// The chunk header (length, type, nominal size, version) and the image's width, height, hot spot
// and delay. The pixels follow at once: libXcursor and libwayland-cursor read them there whatever
// the chunk's length field says, and so show the same cursor as they would.
constexpr std::uint64_t imageHeaderBytes = 36;
// The longest side of an image read: four times the largest cursor that themes ship (256), and far
// below libXcursor's bound (0x7fff), whose area overflows the sizes of shared memory taken as int.
constexpr std::uint32_t largestSide = 1024;

// Reads little-endian numbers from the file, refusing any read past its end.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Whether `count` bytes from `offset` lie within the file.
    bool hold(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    // The number at `offset`, which hold(offset, 4) has allowed.
    std::uint32_t at(std::uint64_t offset) const
    {
        const std::uint8_t* p = bytes_.data() + offset;
        return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

struct Entry {
    std::uint32_t size = 0;
    std::uint32_t position = 0;
};

std::uint32_t distance(std::uint32_t a, std::uint32_t b)
{
    return a > b ? a - b : b - a;
}

// The first image entry of the nominal size nearest `size`, from the table of contents of `count`
// entries at `table`, which the file holds whole.
std::optional<Entry> nearestImage(const Bytes& file, std::uint64_t table, std::uint32_t count,
                                  std::uint32_t size)
{
    std::optional<Entry> best;
    for (std::uint64_t offset = table; offset < table + count * entryBytes; offset += entryBytes) {
        if (file.at(offset) != imageType)
            continue;
        const Entry entry{.size = file.at(offset + 4), .position = file.at(offset + 8)};
        if (!best || distance(entry.size, size) < distance(best->size, size))
            best = entry;
    }
    return best;
}

// The image whose chunk the entry points to; nullopt when the chunk is not that image or does not
// fit in the file.
std::optional<CursorImage> readImage(const Bytes& file, const Entry& entry)
{
    const std::uint64_t chunk = entry.position;
    if (!file.hold(chunk, imageHeaderBytes) || file.at(chunk + 4) != imageType ||
        file.at(chunk + 8) != entry.size)
        return std::nullopt;
    const std::uint32_t width = file.at(chunk + 16);
    const std::uint32_t height = file.at(chunk + 20);
    const std::uint32_t hotspotX = file.at(chunk + 24);
    const std::uint32_t hotspotY = file.at(chunk + 28);
    if (width == 0 || height == 0 || width > largestSide || height > largestSide ||
        hotspotX > width || hotspotY > height)
        return std::nullopt;
    const std::uint64_t count = std::uint64_t{width} * height;  // at most 2^20: no overflow
    const std::uint64_t pixels = chunk + imageHeaderBytes;
    if (!file.hold(pixels, count * 4))
        return std::nullopt;
    CursorImage image{.width = static_cast<int>(width),
                      .height = static_cast<int>(height),
                      .hotspotX = static_cast<int>(hotspotX),
                      .hotspotY = static_cast<int>(hotspotY),
                      .pixels = std::vector<std::uint32_t>(count)};
    for (std::uint64_t i = 0; i < count; ++i)
        image.pixels[i] = file.at(pixels + i * 4);
    return image;
}

}  // namespace

std::optional<CursorImage> parseXcursor(std::span<const std::uint8_t> bytes, int size)
{
    const Bytes file(bytes);
    if (!file.hold(0, fileHeaderBytes) || file.at(0) != fileMagic || size < 0)
        return std::nullopt;
    // The table follows the header, whose length the file gives so that it may grow.
    const std::uint32_t headerBytes = file.at(4);
    const std::uint32_t count = file.at(12);
    if (headerBytes < fileHeaderBytes || !file.hold(headerBytes, count * entryBytes))
        return std::nullopt;
    const std::optional<Entry> entry =
        nearestImage(file, headerBytes, count, static_cast<std::uint32_t>(size));
    return entry ? readImage(file, *entry) : std::nullopt;
}

}  // namespace windowing
