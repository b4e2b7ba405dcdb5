// Which rectangles a frame's damage is sent in, where each rectangle needs a request of its own
// (PutImage on X11) and every request costs a header besides its rows of pixels: neighbouring
// rectangles go as one where the pixels that adds cost fewer bytes than the header it saves. The
// pixels added are unchanged ones of the frame, so sending them shows nothing wrong.
#pragma once

#include "geometry.h"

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

// Sets `requests` to rectangles that cover every rectangle of `damage`, two of them joined into
// their hull wherever that costs fewer bytes than sending them apart. Allocates nothing once
// `requests` has grown to the damage's size.
void planImageRequests(std::span<const Rect> damage, const ImageRequestCost& cost,
                       std::vector<Rect>& requests);

}  // namespace present
