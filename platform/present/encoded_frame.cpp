#include "encoded_frame.h"

#include <algorithm>

namespace present {

Buffer EncodedFrame::acquire(int width, int height)
{
    const bool same = width == width_ && height == height_;
    if (!same) {
        pixels_.assign(static_cast<std::size_t>(width) * height, 0);
        width_ = width;
        height_ = height;
        known_ = 0;
    }
    return Buffer{{pixels_.data(), width, height, width}, same ? 1 : 0};
}

void EncodedFrame::encode(std::span<const Rect> rects, std::byte* image, int stride) const
{
    for (const Rect& rect : rects)
        encoder_.encodeRect(pixels_.data(), width_, rect, image, stride);
}

void EncodedFrame::encodeChanges(int age, std::span<const Rect> damage, std::byte* image,
                                 int stride)
{
    if (age == 0 || age > known_ + 1) {
        const Rect whole{0, 0, width_, height_};
        encode(std::span(&whole, 1), image, stride);
    } else {
        encode(damage, image, stride);
        for (int older = 0; older < age - 1; ++older)
            encode(earlier_[older].rects(), image, stride);
    }
    earlier_[1] = earlier_[0];
    earlier_[0] = RectList{};
    for (const Rect& rect : damage)
        earlier_[0].add(rect);
    known_ = std::min(known_ + 1, static_cast<int>(earlier_.size()));
}

void EncodedFrame::encodeAlone(const Rect& rect, std::byte* image, int stride) const
{
    for (int row = 0; row < rect.h; ++row)
        encoder_.encodeRow(pixels_.data() + static_cast<std::ptrdiff_t>(rect.y + row) * width_ +
                               rect.x,
                           rect.w, image + static_cast<std::ptrdiff_t>(row) * stride);
}

}  // namespace present
