// The window's title as a line of coverage, drawn by FreeType from a TrueType font file, fitted
// to a width with an ellipsis. FreeType alone: no fontconfig (the font is a known file of Debian's
// fonts-dejavu-core), no shaping beyond each character's own glyph and advance, no kerning, no
// right-to-left text. A missing font gives no text, and the bar works without; so does, said in one
// line, a font that is not a regular file of a font's size (never waited on, as a FIFO would be) or
// whose metrics are not those of a line of text (a negative height, an advance of many ems).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace windowing::title_bar {

// The font the title is drawn in, where fonts-dejavu-core is installed.
inline constexpr const char* titleFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The title's size in logical pixels.
inline constexpr double titlePixelSize = 14.0;

// How much of a line fits in a width: the first `kept` characters, followed by an ellipsis or not.
struct Fit {
    std::size_t kept = 0;
    bool ellipsis = false;

    bool operator==(const Fit&) const = default;
};

// Fits characters of these advances into `width`: all where they fit, else as many as fit before
// the ellipsis; none at all where not even the ellipsis fits.
Fit fitAdvances(std::span<const int> advances, int ellipsisAdvance, int width);

// A line of text as coverage, 0 to 255 per pixel, rows packed.
struct TextImage {
    int width = 0;
    int height = 0;
    int baseline = 0;  // the row the glyphs stand on, from the top
    std::vector<std::uint8_t> coverage;

    bool empty() const { return width == 0; }
};

class TitleFont {
public:
    // Opens a font file; nullptr when it is missing, is no regular file under 32 MiB, FreeType
    // cannot read it or its metrics are out of bounds.
    static std::unique_ptr<TitleFont> open(const std::string& path);
    ~TitleFont();
    TitleFont(const TitleFont&) = delete;
    TitleFont& operator=(const TitleFont&) = delete;

    // Draws `utf8` with glyphs `pixelSize` device pixels high, ellipsised to `width`; empty where
    // nothing fits or the font has no outlines at that size.
    TextImage render(std::string_view utf8, int pixelSize, int width);

private:
    struct Library;
    explicit TitleFont(std::unique_ptr<Library> library);
    std::unique_ptr<Library> library_;
};

// The Unicode characters of UTF-8 text; each byte that is no part of a character becomes U+FFFD.
std::vector<char32_t> decodeUtf8(std::string_view utf8);

}  // namespace windowing::title_bar
