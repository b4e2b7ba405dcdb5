/*
 * Turns a UTF-8 title into one line of grey coverage. render decodes the text, measures each
 * character's advance, lets fitAdvances decide how many to keep, and then draws the kept glyphs
 * from left to right. Measuring and drawing load glyphs with the same flags and round advances
 * alike, so the pen ends where the measured width says. Both work through the face's single glyph
 * slot, which each load overwrites, so calls on one font must not overlap.
 */
#include "title_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace windowing::title_bar {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t ellipsisCharacter = 0x2026;

// A 26.6 fixed-point length in whole pixels, rounded.
int pixels(FT_Pos length)
{
    // Adding 32, half a pixel in 64ths, makes the shift round to nearest: 480 (7.5 pixels) gives
    // 8, and a descender of -210 gives -3.
    return static_cast<int>((length + 32) >> 6);
}

}  // namespace

// Owns both FreeType handles. The face goes first because it belongs to the library, and either
// may still be null when opening failed halfway.
struct TitleFont::Library {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~Library()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

std::vector<char32_t> decodeUtf8(std::string_view utf8)
{
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                           : lead >= 0xE0                ? 3
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                                                         : 0;
        // The mask strips the length marker from the lead byte, and each later byte adds six bits:
        // E2 80 A6 goes from 2 to 0x80 to 0x2026.
        char32_t character = length == 1 ? lead : lead & (0x7F >> length);
        // Checked before the loop, so a sequence cut off by the end of the text is not read past
        // it.
        bool whole = length > 0 && i + length <= utf8.size();
        for (int k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            whole = (next & 0xC0) == 0x80;
            character = (character << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are no characters.
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        whole = whole && character >= smallest[length] && character <= 0x10FFFF &&
                (character < 0xD800 || character > 0xDFFF);
        characters.push_back(whole ? character : replacement);
        // A failed sequence gives up one byte, so that a good character inside it is not
        // swallowed: E2 80 41 becomes two replacements and an A.
        i += whole ? length : 1;
    }
    return characters;
}

Fit fitAdvances(std::span<const int> advances, int ellipsisAdvance, int width)
{
    int total = 0;
    for (int advance : advances)
        total += advance;
    if (total <= width)
        return {advances.size(), false};
    if (ellipsisAdvance > width)
        return {0, false};
    Fit fit{0, true};
    // The ellipsis is paid for first. Advances of 8, 8 and 8 with an ellipsis of 10 all fit in 24,
    // but in 23 one character is kept: 10 + 8 is 18, and the next would make 26.
    for (int used = ellipsisAdvance; fit.kept < advances.size(); ++fit.kept) {
        used += advances[fit.kept];
        if (used > width)
            break;
    }
    return fit;
}

std::unique_ptr<TitleFont> TitleFont::open(const std::string& path)
{
    auto library = std::make_unique<Library>();
    if (FT_Init_FreeType(&library->library) != 0)
        return nullptr;
    // Returning early lets the Library's destructor release whatever was already opened.
    if (FT_New_Face(library->library, path.c_str(), 0, &library->face) != 0 ||
        !FT_IS_SCALABLE(library->face))
        return nullptr;
    return std::unique_ptr<TitleFont>(new TitleFont(std::move(library)));
}

TitleFont::TitleFont(std::unique_ptr<Library> library) : library_(std::move(library)) {}

TitleFont::~TitleFont() = default;

TextImage TitleFont::render(std::string_view utf8, int pixelSize, int width)
{
    FT_Face face = library_->face;
    if (pixelSize <= 0 || width <= 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
        return {};
    constexpr FT_Int32 loadFlags = FT_LOAD_TARGET_LIGHT;
    const auto advanceOf = [&](char32_t character) {
        const FT_UInt glyph = FT_Get_Char_Index(face, character);
        // A glyph that cannot be loaded counts as zero wide, which matches the drawing loop, where
        // it is skipped without moving the pen.
        return FT_Load_Glyph(face, glyph, loadFlags) == 0 ? pixels(face->glyph->advance.x) : 0;
    };
    std::vector<char32_t> characters = decodeUtf8(utf8);
    std::vector<int> advances;
    for (char32_t character : characters)
        advances.push_back(advanceOf(character));
    const Fit fit = fitAdvances(advances, advanceOf(ellipsisCharacter), width);
    characters.resize(fit.kept);
    if (fit.ellipsis)
        characters.push_back(ellipsisCharacter);
    if (characters.empty())
        return {};

    TextImage image;
    image.baseline = pixels(face->size->metrics.ascender);
    // FreeType's descender is negative below the baseline, so subtracting it adds its depth: 13
    // and -3 make 16 rows.
    image.height = image.baseline - pixels(face->size->metrics.descender);
    image.width = 0;
    for (std::size_t i = 0; i < fit.kept; ++i)
        image.width += advances[i];
    if (fit.ellipsis)
        image.width += advanceOf(ellipsisCharacter);
    image.coverage.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    int penX = 0;
    for (char32_t character : characters) {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, character), loadFlags) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            // bitmap_top counts upwards from the baseline to the glyph's first row: with a
            // baseline of 13 and a top of 10, drawing starts at row 3.
            const int y = image.baseline - slot->bitmap_top + static_cast<int>(row);
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = penX + slot->bitmap_left + static_cast<int>(column);
                // A glyph may reach beyond its advance or the line's height, even to negative x;
                // those pixels are cut off.
                if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                    continue;
                std::uint8_t& pixel = image.coverage[static_cast<std::size_t>(y) * image.width + x];
                // Keeping the larger value stops a glyph's empty pixels from erasing a neighbour
                // it overlaps.
                pixel = std::max(
                    pixel,
                    bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(column)]);
            }
        }
        penX += pixels(slot->advance.x);
    }
    return image;
}

}  // namespace windowing::title_bar
