// Makes the application icon with the program's own code: the start-up frame drawn on the headless
// window system and read back through the device, then the square around the cone cut
// out of it, with the cleared background made transparent.
// Usage: coneview_icon ICON.png
#include "back_buffer.h"
#include "headless_viewer.h"
#include "png_image.h"
#include "renderer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr int frameWidth = 800;  // the program's back buffer
constexpr int frameHeight = 600;
constexpr int iconSize = 256;
constexpr std::uint32_t clearColour = 0x000000;  // drawFrame's
constexpr std::uint32_t opaque = 0xFF000000;

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;  // one past the last column
    int bottom = 0;
};

// Finds the smallest box around every pixel that is not the clear colour; nothing for a frame
// where nothing was drawn.
std::optional<Box> drawnBox(const PixelImage& frame)
{
    Box box{frame.width, frame.height, 0, 0};
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            if (frame.pixels[y * frame.width + x] == clearColour)
                continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
        }
    }
    return box.right > box.left ? std::optional(box) : std::nullopt;
}

// Cuts the icon-sized square centred on the drawing out of the frame, the clear colour made
// transparent; nothing when nothing was drawn or the drawing is larger than the icon.
std::optional<PixelImage> cutIcon(const PixelImage& frame)
{
    const std::optional<Box> box = drawnBox(frame);
    if (!box || box->right - box->left > iconSize || box->bottom - box->top > iconSize)
        return std::nullopt;
    const int left = std::clamp((box->left + box->right - iconSize) / 2, 0, frame.width - iconSize);
    const int top = std::clamp((box->top + box->bottom - iconSize) / 2, 0, frame.height - iconSize);
    PixelImage icon{iconSize, iconSize, {}};
    icon.pixels.reserve(iconSize * iconSize);
    for (int y = top; y < top + iconSize; ++y) {
        for (int x = left; x < left + iconSize; ++x) {
            const std::uint32_t pixel = frame.pixels[y * frame.width + x];
            icon.pixels.push_back(pixel == clearColour ? 0 : pixel | opaque);
        }
    }
    return icon;
}

// Draws the program's first frame and reads it back.
std::optional<PixelImage> drawStartupFrame()
{
    const HeadlessViewer viewer;
    if (!viewer.ready())
        return std::nullopt;
    drawFrame();
    return readBackBuffer(device, frameWidth, frameHeight);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ICON.png\n", argv[0]);
        return 2;
    }
    const std::optional<PixelImage> frame = drawStartupFrame();
    if (!frame) {
        std::fprintf(stderr, "%s: the start-up frame could not be drawn\n", argv[0]);
        return 1;
    }
    const std::optional<PixelImage> icon = cutIcon(*frame);
    if (!icon) {
        std::fprintf(stderr, "%s: the frame shows nothing, or more than fits in %d×%d pixels\n",
                     argv[0], iconSize, iconSize);
        return 1;
    }
    if (!writePngWithAlpha(argv[1], *icon)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
