// Which requests a frame's damage is sent in, where each rectangle of pixels needs a request of
// its own (PutImage on X11) and every request costs a header besides its rows of pixels:
// - a rectangle of few colours goes as rectangles filled with each colour (PolyFillRectangle),
//   a few bytes each, where that costs less than its pixels: the damage of flat shading is
//   mostly lone pixels of the facets' colours;
// - the rest goes as images, neighbours joined into their hull wherever the pixels that adds
//   cost fewer bytes than the header it saves. The pixels added are unchanged ones of the frame,
//   so sending them shows nothing wrong.
#pragma once

#include <present/geometry.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace present {

// What one request that carries a rectangle of pixels costs on the connection.
struct ImageRequestCost {
    int header = 0;  // bytes before the image
    int bitsPerPixel = 32;
    int scanlinePad = 32;  // bits each row of the image is padded to

    long bytes(const Rect& rect) const;
};

// What filled rectangles cost: each rectangle, and each colour (setting it, and the request that
// fills its rectangles).
struct FillCost {
    int perRectangle = 0;
    int perColour = 0;
};

// A rectangle of one colour of the frame (X8R8G8B8).
struct Fill {
    std::uint32_t colour;
    Rect rect;
};

// The requests of one frame's damage: the fills, in order of their colour, and the images.
struct RequestPlan {
    std::vector<Fill> fills;
    std::vector<Rect> images;

    // Scratch, kept for its capacity.
    std::vector<Rect> imageDamage;
    std::vector<std::uint32_t> colours;  // the colours filled, in order
    std::vector<std::uint32_t> fresh;
    std::vector<std::size_t> above, reaching;
};

// The pixels of a frame, rows `pitch` pixels apart.
struct FramePixels {
    const std::uint32_t* pixels;
    int pitch;

    std::uint32_t at(int x, int y) const
    {
        return pixels[static_cast<std::ptrdiff_t>(y) * pitch + x];
    }
};

// Sets `requests` to rectangles that cover every rectangle of `damage`, two of them joined into
// their hull wherever that costs fewer bytes than sending them apart. Allocates nothing once
// `requests` has grown to the damage's size.
void planImageRequests(std::span<const Rect> damage, const ImageRequestCost& cost,
                       std::vector<Rect>& requests);

// Sets `plan` to requests that show every pixel of `damage` as `frame` holds it: each rectangle
// of the damage as fills where they cost fewer bytes than the rectangle as an image, the others
// as images planned by planImageRequests.
void planRequests(std::span<const Rect> damage, FramePixels frame, const ImageRequestCost& image,
                  const FillCost& fill, RequestPlan& plan);

}  // namespace present
