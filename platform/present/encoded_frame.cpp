#include "encoded_frame.h"

namespace present {

Buffer EncodedFrame::acquire(int width, int height)
{
    const bool same = width == width_ && height == height_;
    if (!same) {
        pixels_.assign(static_cast<std::size_t>(width) * height, 0);
        width_ = width;
        height_ = height;
    }
    return Buffer{{pixels_.data(), width, height, width}, same ? 1 : 0};
}

void EncodedFrame::encode(std::span<const SDL_Rect> rects, std::byte* image, int stride) const
{
    for (const SDL_Rect& rect : rects)
        encoder_.encodeRect(pixels_.data(), width_, rect, image, stride);
}

void EncodedFrame::encodeAlone(const SDL_Rect& rect, std::byte* image, int stride) const
{
    for (int row = 0; row < rect.h; ++row)
        encoder_.encodeRow(pixels_.data() + static_cast<std::ptrdiff_t>(rect.y + row) * width_ +
                               rect.x,
                           rect.w, image + static_cast<std::ptrdiff_t>(row) * stride);
}

}  // namespace present
