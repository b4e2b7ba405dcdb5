#include <present/image_requests.h>

#include <present/pixel_format.h>

#include <algorithm>
#include <cstddef>

namespace present {
namespace {

// How many of the requests planned last a rectangle may join: the damage comes in the order of
// its rows, and rectangles far back in that order lie too far above to join cheaply.
constexpr std::size_t reach = 32;

// Appends to `fills` the rectangle's pixels as runs of one colour, a run joined to the one
// above where it has the same columns and colour; stops, false, once they cost `limit` bytes.
// `above` and `reaching` are scratch: the runs that reach the row before and this row, in order.
bool addRuns(const Rect& rect, FramePixels frame, const FillCost& cost, long limit,
             std::vector<Fill>& fills, std::vector<std::size_t>& above,
             std::vector<std::size_t>& reaching)
{
    const std::size_t first = fills.size();
    above.clear();
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        reaching.clear();
        std::size_t next = 0;  // the first run above that may lie over the run found now
        for (int x = rect.x; x < rect.x + rect.width;) {
            const std::uint32_t colour = frame.at(x, y);
            const int begin = x;
            while (x < rect.x + rect.width && frame.at(x, y) == colour)
                ++x;
            while (next < above.size() && fills[above[next]].rect.x < begin)
                ++next;
            if (next < above.size()) {
                Fill& over = fills[above[next]];
                if (over.rect.x == begin && over.rect.width == x - begin && over.colour == colour) {
                    ++over.rect.height;
                    reaching.push_back(above[next]);
                    continue;
                }
            }
            reaching.push_back(fills.size());
            fills.push_back({colour, {begin, y, x - begin, 1}});
            if (long{cost.perRectangle} * static_cast<long>(fills.size() - first) >= limit)
                return false;
        }
        std::swap(above, reaching);
    }
    return true;
}

// How many colours of `fills` are not in the sorted `known`; `colours` is scratch.
long newColours(std::span<const Fill> fills, const std::vector<std::uint32_t>& known,
                std::vector<std::uint32_t>& colours)
{
    colours.clear();
    for (const Fill& fill : fills)
        colours.push_back(fill.colour);
    std::ranges::sort(colours);
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return std::ranges::count_if(colours, [&known](std::uint32_t colour) {
        return !std::binary_search(known.begin(), known.end(), colour);
    });
}

}  // namespace

long ImageRequestCost::bytes(const Rect& rect) const
{
    return header + long{rect.height} * imageStride(rect.width, bitsPerPixel, scanlinePad);
}

void planImageRequests(std::span<const Rect> damage, const ImageRequestCost& cost,
                       std::vector<Rect>& requests)
{
    requests.assign(damage.begin(), damage.end());
    std::ranges::sort(
        requests, [](const Rect& a, const Rect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    const auto joined = [](const Rect& rect) { return rect.width == 0; };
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
            requests[best].width = 0;
        }
        requests[planned++] = rect;
    }
    std::erase_if(requests, joined);
}

void planRequests(std::span<const Rect> damage, FramePixels frame, const ImageRequestCost& image,
                  const FillCost& fill, RequestPlan& plan)
{
    plan.fills.clear();
    plan.imageDamage.clear();
    plan.colours.clear();
    for (const Rect& rect : damage) {
        const long asImage = image.bytes(rect);
        const std::size_t first = plan.fills.size();
        bool cheaper = addRuns(rect, frame, fill, asImage, plan.fills, plan.above, plan.reaching);
        if (cheaper) {
            const std::span<const Fill> runs = std::span(plan.fills).subspan(first);
            const long fresh = newColours(runs, plan.colours, plan.fresh);
            cheaper = fill.perRectangle * static_cast<long>(runs.size()) + fill.perColour * fresh <
                      asImage;
        }
        if (!cheaper) {
            plan.fills.resize(first);
            plan.imageDamage.push_back(rect);
            continue;
        }
        for (std::size_t i = first; i < plan.fills.size(); ++i) {
            const auto at = std::ranges::lower_bound(plan.colours, plan.fills[i].colour);
            if (at == plan.colours.end() || *at != plan.fills[i].colour)
                plan.colours.insert(at, plan.fills[i].colour);  // few: the frame's flat colours
        }
    }
    std::ranges::stable_sort(plan.fills, {}, &Fill::colour);
    planImageRequests(plan.imageDamage, image, plan.images);
}

}  // namespace present
