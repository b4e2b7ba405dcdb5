// The plain stretches that the presenter's fast one must match, written for clarity: nearest
// neighbour by pixel centres, and bilinear in floating point. Tests compare with them, and the
// golden frame is scaled with them for windows at the desktop's scale.
#pragma once

#include "png_image.h"

// The image stretched to width × height: bilinear blends the four pixels around each
// destination pixel's centre, clamped at the edges; nearest takes the pixel under the centre.
PixelImage referenceStretch(const PixelImage& source, int width, int height, bool bilinear);

// The largest difference of one colour channel between two images of one size.
int largestChannelDifference(const PixelImage& a, const PixelImage& b);

// Whether an image shown stretched matches the reference stretch: within a level per channel,
// unless a window system `blendedByServer`. A server may keep a blend's weights and positions
// coarser than the reference (the X server's RENDER keeps 7 bits), so there a few pixels on sharp
// edges may be up to 6 levels off, but no more than 1 % by more than one.
bool matchesStretch(const PixelImage& shown, const PixelImage& expected, bool blendedByServer);
