#include "text.h"

namespace user32 {
namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Replaces values that are surrogates or beyond the Unicode range.
char32_t scalarValue(WCHAR unit)
{
    const auto value = static_cast<char32_t>(unit);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return surrogate || value > 0x10FFFF ? replacementCharacter : value;
}

// Appends one scalar value as one to four UTF-8 bytes.
void appendUtf8(std::string& out, char32_t c)
{
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (c < 0x80) {
        out += byte(c);
    } else if (c < 0x800) {
        out += byte(0xC0 | (c >> 6));
        out += byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += byte(0xE0 | (c >> 12));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    } else {
        out += byte(0xF0 | (c >> 18));
        out += byte(0x80 | ((c >> 12) & 0x3F));
        out += byte(0x80 | ((c >> 6) & 0x3F));
        out += byte(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string toUtf8(LPCWSTR text)
{
    std::string out;
    for (; text && *text; ++text)
        appendUtf8(out, scalarValue(*text));
    return out;
}

}  // namespace user32
