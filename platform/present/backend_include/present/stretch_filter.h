// How an image is filtered where it is stretched over a window of another size: the rule that
// the stretch here follows, and that a backend whose window system scales the image itself asks
// that window system to follow.
#pragma once

namespace present {

enum class StretchFilter { nearest, bilinear };

// Nearest neighbour where the destination is a whole multiple of the source each way, so that
// every source pixel becomes a block of one size and edges stay sharp; bilinear at any other
// ratio, larger or smaller, where nearest would make some pixels wider than their neighbours or
// drop some. The same rule whatever asked for the size: a desktop's scale, a maximised window.
StretchFilter filterFor(int sourceWidth, int sourceHeight, int destinationWidth,
                        int destinationHeight);

}  // namespace present
