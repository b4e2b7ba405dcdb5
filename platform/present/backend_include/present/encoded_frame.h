// A frame drawn here in X8R8G8B8 and encoded into a window system's images of another pixel
// format: the presenter draws into the frame what changed, and the backend encodes the changed
// rectangles into the image it sends.
#pragma once

#include <present/backend.h>
#include <present/damage_history.h>
#include <present/image_requests.h>
#include <present/pixel_format.h>

#include <array>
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

    // Writes into an image that showed the frame `age` frames ago (0: never) what it lacks of this
    // one, whose rectangles that changed are `damage`: those, and the damage of the frames
    // between, or everything where those are not known. Then remembers `damage` as the last
    // frame's.
    void encodeChanges(int age, std::span<const Rect> damage, std::byte* image, int stride);

    // Writes a rectangle of the frame into an image of just its size, rows `stride` bytes apart.
    void encodeAlone(const Rect& rect, std::byte* image, int stride) const;

    // The frame's pixels in X8R8G8B8, and the pixel value of a colour of them.
    FramePixels pixels() const { return {pixels_.data(), width_}; }
    std::uint32_t encode(std::uint32_t xrgb) const { return encoder_.encode(xrgb); }

private:
    // Writes the rectangles of the frame into an image of the encoder's format, rows `stride`
    // bytes apart, at the same places.
    void encode(std::span<const Rect> rects, std::byte* image, int stride) const;

    PixelEncoder encoder_;
    std::vector<std::uint32_t> pixels_;
    DamageHistory earlier_;  // the damage of the frames before
    int width_ = 0;
    int height_ = 0;
};

}  // namespace present
