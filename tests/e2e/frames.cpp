/*
 * Both functions poll the capture callback through waitUntil, one collecting pictures that differ
 * from their predecessor, the other testing each against a predicate.
 */
#include "frames.h"

#include <cstddef>
#include <utility>

namespace e2e {

std::vector<Image> nextFrames(const Capture& capture, int count, milliseconds timeout)
{
    std::optional<Image> last = capture();
    std::vector<Image> frames;
    waitUntil(
        [&] {
            std::optional<Image> image = capture();
            // An unreadable picture leaves last as it was. If the first capture failed, last is
            // empty and the first readable picture counts as new.
            if (image && image != last) {
                frames.push_back(*image);
                last = std::move(image);
            }
            return frames.size() >= static_cast<std::size_t>(count);
        },
        timeout);
    return frames;
}

bool eventually(const Capture& capture, const std::function<bool(const Image&)>& holds,
                milliseconds timeout)
{
    return waitUntil(
        [&] {
            const std::optional<Image> image = capture();
            return image && holds(*image);
        },
        timeout);
}

}  // namespace e2e
