#include "image_requests.h"

#include "pixel_format.h"

#include <algorithm>

namespace present {
namespace {

// How many of the requests planned last a rectangle may join: the damage comes in the order of
// its rows, and rectangles far back in that order lie too far above to join cheaply.
constexpr std::size_t reach = 32;

Rect hull(const Rect& a, const Rect& b)
{
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w);
    const int bottom = std::max(a.y + a.h, b.y + b.h);
    return {left, top, right - left, bottom - top};
}

}  // namespace

long ImageRequestCost::bytes(const Rect& rect) const
{
    return header + long{rect.h} * imageStride(rect.w, bitsPerPixel, scanlinePad);
}

void planImageRequests(std::span<const Rect> damage, const ImageRequestCost& cost,
                       std::vector<Rect>& requests)
{
    requests.assign(damage.begin(), damage.end());
    std::ranges::sort(
        requests, [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    const auto joined = [](const Rect& rect) { return rect.w == 0; };
    // requests[0, planned) are planned, with holes (no width) where one was joined to a later one;
    // each next rectangle joins the planned one it saves most bytes with, as long as one saves any.
    std::size_t planned = 0;
    for (std::size_t next = 0; next < requests.size(); ++next) {
        Rect rect = requests[next];
        for (;;) {
            const long apart = cost.bytes(rect);
            long mostSaved = 0;
            std::size_t best = planned;
            for (std::size_t i = planned - std::min(planned, reach); i < planned; ++i) {
                if (joined(requests[i]))
                    continue;
                const long saved =
                    apart + cost.bytes(requests[i]) - cost.bytes(hull(requests[i], rect));
                if (saved > mostSaved) {
                    mostSaved = saved;
                    best = i;
                }
            }
            if (best == planned)
                break;
            rect = hull(requests[best], rect);
            requests[best].w = 0;
        }
        requests[planned++] = rect;
    }
    std::erase_if(requests, joined);
}

}  // namespace present
