// A frame drawn here in X8R8G8B8 and encoded into a window system's images of another pixel
// format: the presenter draws into the frame what changed, and the backend encodes the changed
// rectangles into the image it sends.
#pragma once

#include "pixel_format.h"
#include "present_backend.h"

#include <cstddef>
#include <span>
#include <vector>

namespace present {

class EncodedFrame {
public:
    explicit EncodedFrame(const PixelEncoder& encoder) : encoder_(encoder) {}

    // The frame to draw the next one into: age 1 when it holds the last frame, 0 when it is new
    // (the first, or of another size).
    Buffer acquire(int width, int height);

    // Writes the rectangles of the frame into an image of the encoder's format, rows `stride`
    // bytes apart, at the same places.
    void encode(std::span<const SDL_Rect> rects, std::byte* image, int stride) const;

    // Writes a rectangle of the frame into an image of just its size, rows `stride` bytes apart.
    void encodeAlone(const SDL_Rect& rect, std::byte* image, int stride) const;

    const PixelEncoder& encoder() const { return encoder_; }

private:
    PixelEncoder encoder_;
    std::vector<std::uint32_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace present
