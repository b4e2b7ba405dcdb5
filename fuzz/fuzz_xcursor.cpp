// Fuzzes the Xcursor parser that the Wayland driver reads cursor files with: the input's first
// byte is the size asked for, the rest the file. Whatever the bytes, the parser reads none past
// them (AddressSanitizer watches), and an image it gives has its width times height in pixels,
// sides of 1 to 1024 and its hot spot within it.
#include "fuzz_support.h"

#include "wayland/xcursor_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // A copy of exactly the file's length, so that a read past it is caught.
    const std::vector<std::uint8_t> file(data + 1, data + size);
    const std::optional<windowing::CursorImage> image = windowing::parseXcursor(file, data[0]);
    if (!image)
        return 0;
    fuzz::require(image->width >= 1 && image->width <= 1024 && image->height >= 1 &&
                      image->height <= 1024,
                  "an image's sides are 1 to 1024");
    fuzz::require(image->pixels.size() == static_cast<std::size_t>(image->width) *
                                              static_cast<std::size_t>(image->height),
                  "an image has width x height pixels");
    fuzz::require(image->hotspotX >= 0 && image->hotspotX <= image->width && image->hotspotY >= 0 &&
                      image->hotspotY <= image->height,
                  "an image's hot spot lies within it");
    fuzz::require(image->pixels.size() * 4 <= file.size(), "every pixel came from the file");
    return 0;
}
