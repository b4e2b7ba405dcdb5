/*
 * Keeps one frame between presents and encodes it, whole or by rectangles, into images that may
 * lag several frames behind.
 */
#include <present/encoded_frame.h>

#include <algorithm>

namespace present {

Buffer EncodedFrame::acquire(int width, int height)
{
    const bool same = width == width_ && height == height_;
    if (!same) {
        pixels_.assign(static_cast<std::size_t>(width) * height, 0);
        width_ = width;
        height_ = height;
        // Rectangles remembered at the old size do not describe the new pixels.
        earlier_.clear();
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
    if (!earlier_.covers(age)) {
        const Rect whole{0, 0, width_, height_};
        encode(std::span(&whole, 1), image, stride);
    } else {
        encode(damage, image, stride);
        // These are read from the current frame too, so overlaps just write the same pixels again.
        for (const RectList& missed : earlier_.missedBy(age))
            encode(missed.rects(), image, stride);
    }
    // Remembered after a whole encode too, as another image may still lack this damage.
    earlier_.remember(damage);
}

void EncodedFrame::encodeAlone(const Rect& rect, std::byte* image, int stride) const
{
    // With width_ 100, a rectangle at x 10, y 5 is read from pixel 510 and written from byte 0.
    for (int row = 0; row < rect.height; ++row)
        encoder_.encodeRow(pixels_.data() + static_cast<std::ptrdiff_t>(rect.y + row) * width_ +
                               rect.x,
                           rect.width, image + static_cast<std::ptrdiff_t>(row) * stride);
}

}  // namespace present
