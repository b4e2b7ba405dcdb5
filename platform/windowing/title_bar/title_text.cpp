#include "title_text.h"

#include "mapped_file.h"

#include <diagnostics.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace windowing::title_bar {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t ellipsisCharacter = 0x2026;
// The largest font file read: many times DejaVu Sans Bold (700 KB); mapped, so only the pages of
// the glyphs drawn are paged in.
constexpr std::size_t largestFont = std::size_t{32} << 20;
// The furthest a line reaches above or below its baseline, and the widest advance, in ems: no
// Latin, Greek or Cyrillic font comes near; beyond, the font's metrics are taken as broken.
constexpr long largestMetric = 4;

// A 26.6 fixed-point length in whole pixels, rounded.
int pixels(FT_Pos length)
{
    // Adding 32, half a pixel in 64ths, makes the shift round to nearest: 480 (7.5 pixels) gives
    // 8, and a descender of -210 gives -3.
    return static_cast<int>((length + 32) >> 6);
}

// Whether a face's design metrics are those of a line of text: an em, an ascender above the
// baseline, a descender at or below it and a widest advance, each of a few ems at most.
bool saneMetrics(const FT_FaceRec& face)
{
    const long em = face.units_per_EM;
    const long largest = largestMetric * em;
    return em > 0 && face.ascender > 0 && face.ascender <= largest && face.descender <= 0 &&
           face.descender >= -largest && face.max_advance_width >= 0 &&
           face.max_advance_width <= largest;
}

constexpr FT_Int32 loadFlags = FT_LOAD_TARGET_LIGHT;

// A character's advance in whole pixels at the face's size; 0 where its glyph does not load.
int advanceOf(FT_Face face, char32_t character)
{
    const FT_UInt glyph = FT_Get_Char_Index(face, character);
    return FT_Load_Glyph(face, glyph, loadFlags) == 0 ? pixels(face->glyph->advance.x) : 0;
}

// Whether a line of this height and these advances is one of text `largest` pixels high or wide
// at most (the design metrics may pass while one glyph's advance or the hinted size does not).
bool saneLine(const TextImage& line, std::span<const int> advances, int ellipsisAdvance,
              int largest)
{
    const auto fits = [&](int advance) { return advance >= 0 && advance <= largest; };
    return line.baseline > 0 && line.baseline <= line.height && line.height <= 2 * largest &&
           fits(ellipsisAdvance) && std::ranges::all_of(advances, fits);
}

// Draws the characters' glyphs side by side on the image's baseline, from its left edge, keeping
// the larger coverage where two overlap; a glyph that does not load is left out.
void drawGlyphs(FT_Face face, std::span<const char32_t> characters, TextImage& image)
{
    int penX = 0;
    for (char32_t character : characters) {
        if (FT_Load_Glyph(face, FT_Get_Char_Index(face, character), loadFlags) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
            continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = image.baseline - slot->bitmap_top + static_cast<int>(row);
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int x = penX + slot->bitmap_left + static_cast<int>(column);
                if (x < 0 || y < 0 || x >= image.width || y >= image.height)
                    continue;
                std::uint8_t& pixel = image.coverage[static_cast<std::size_t>(y) * image.width + x];
                pixel = std::max(
                    pixel,
                    bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(column)]);
            }
        }
        penX += pixels(slot->advance.x);
    }
}

}  // namespace

struct TitleFont::Library {
    std::string path;
    MappedFile file;  // the face reads it until it is done
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool saidBroken = false;

    // Says once on stderr what is wrong with the font, which draws no title.
    void sayBroken(const std::string& what)
    {
        if (!saidBroken)
            diagnostics::say(
                {"the font ", diagnostics::echo(path), " ", what, "; the title is not drawn"});
        saidBroken = true;
    }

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
    library->path = path;
    UserFile file = mapUserFile(path, largestFont);
    if (file.state == UserFileState::missing)
        return nullptr;
    if (file.state != UserFileState::read) {
        library->sayBroken(whyUnread(file.state, largestFont));
        return nullptr;
    }
    library->file = std::move(file.mapped);
    const std::span<const std::uint8_t> bytes = library->file.bytes();
    if (FT_Init_FreeType(&library->library) != 0)
        return nullptr;
    if (FT_New_Memory_Face(library->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                           &library->face) != 0 ||
        !FT_IS_SCALABLE(library->face)) {
        library->sayBroken("is not a font of outlines that FreeType reads");
        return nullptr;
    }
    if (!saneMetrics(*library->face)) {
        library->sayBroken("has metrics out of bounds");
        return nullptr;
    }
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
    std::vector<char32_t> characters = decodeUtf8(utf8);
    std::vector<int> advances;
    for (char32_t character : characters)
        advances.push_back(advanceOf(face, character));
    const int ellipsisAdvance = advanceOf(face, ellipsisCharacter);
    TextImage image;
    image.baseline = pixels(face->size->metrics.ascender);
    image.height = image.baseline - pixels(face->size->metrics.descender);
    if (!saneLine(image, advances, ellipsisAdvance, largestMetric * pixelSize)) {
        library_->sayBroken("gives glyphs sizes out of bounds");
        return {};
    }
    const Fit fit = fitAdvances(advances, ellipsisAdvance, width);
    characters.resize(fit.kept);
    advances.resize(fit.kept);
    if (fit.ellipsis) {
        characters.push_back(ellipsisCharacter);
        advances.push_back(ellipsisAdvance);
    }
    if (characters.empty())
        return {};
    for (int advance : advances)
        image.width += advance;
    image.coverage.assign(static_cast<std::size_t>(image.width) * image.height, 0);
    drawGlyphs(face, characters, image);
    return image;
}

}  // namespace windowing::title_bar
