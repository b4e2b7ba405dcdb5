// Fuzzes the reading of a cursor theme's index.theme: the input is the file's text. Whatever the
// bytes, the parser reads none past them (AddressSanitizer watches), and each theme it gives is a
// name of at least one byte with no separator in it.
#include "fuzz_support.h"

#include "wayland/cursor_theme.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the file's length, so that a read past it is caught.
    const std::vector<char> file(data, data + size);
    const std::vector<std::string> themes =
        windowing::parseInherits(std::string_view(file.data(), file.size()));
    for (const std::string& theme : themes) {
        fuzz::require(!theme.empty(), "a theme's name has a byte at least");
        fuzz::require(theme.find_first_of(",; \t\r\n") == theme.npos,
                      "a theme's name holds no separator and no line's end");
        fuzz::require(theme.size() <= size, "a theme's name comes from the file");
    }
    return 0;
}
