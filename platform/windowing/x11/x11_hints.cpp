/*
 * Builds the contents of three window properties as plain words and bytes. The functions share no
 * state and do not call each other: each makes its result from its argument alone and leaves
 * sending it to the caller. In both hint arrays a flag word tells the window manager which other
 * fields count.
 */
#include "x11_hints.h"

namespace windowing {

std::array<std::uint32_t, sizeHintsLength> normalHints(const WindowRequest& request)
{
    std::array<std::uint32_t, sizeHintsLength> hints{};
    hints[sizeHintsFlags] = windowGravity;
    hints[sizeHintsGravity] = northWestGravity;
    if (request.position) {
        hints[sizeHintsFlags] |= userPosition | programPosition;
        hints[sizeHintsX] = static_cast<std::uint32_t>(request.position->first);
        hints[sizeHintsY] = static_cast<std::uint32_t>(request.position->second);
    }
    // No flag is set for these two, but they must be filled before the fixed-size case, which
    // copies them: 800 by 600 gives least and most widths of 800 and heights of 600.
    hints[sizeHintsWidth] = static_cast<std::uint32_t>(request.size.width);
    hints[sizeHintsHeight] = static_cast<std::uint32_t>(request.size.height);
    if (!request.resizable) {
        hints[sizeHintsFlags] |= minimumSize | maximumSize;
        hints[sizeHintsMinWidth] = hints[sizeHintsMaxWidth] = hints[sizeHintsWidth];
        hints[sizeHintsMinHeight] = hints[sizeHintsMaxHeight] = hints[sizeHintsHeight];
    }
    return hints;
}

std::array<std::uint32_t, 9> windowManagerHints(IcccmState initial)
{
    constexpr std::uint32_t inputHint = 1 << 0;
    constexpr std::uint32_t stateHint = 1 << 1;
    return {inputHint | stateHint, 1, initial, 0, 0, 0, 0, 0, 0};
}

std::string latin1Of(std::string_view utf8)
{
    std::string latin1;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            latin1 += static_cast<char>(byte);
            continue;
        }
        // A two-byte sequence of U+0080 to U+00FF starts with 0xC2 or 0xC3.
        const bool latin = (byte == 0xC2 || byte == 0xC3) && i + 1 < utf8.size() &&
                           (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80;
        if (latin) {
            // For example 0xC3 0xA9 gives 0x03 << 6 | 0x29, which is 0xE9.
            latin1 += static_cast<char>((byte & 0x03) << 6 |
                                        (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            continue;
        }
        // One '?' stands for the whole character, so the three bytes 0xE2 0x82 0xAC give a single
        // mark.
        latin1 += '?';
        while (i + 1 < utf8.size() && (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80)
            ++i;  // the rest of the character
    }
    return latin1;
}

}  // namespace windowing
