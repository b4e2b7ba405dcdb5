/*
 * Scales an image by looking up positions worked out beforehand. copy() has plan() rebuild the
 * column runs and the row table when the target or the source size differs from last time, then
 * passes each row to copyRow(). Between copies the fill colour of each row is remembered, so a
 * wrong `kept` would leave stale pixels on screen.
 */
#include "stretch.h"

#include <algorithm>
#include <cstring>

namespace user32 {

namespace {

// The source index whose pixel covers the centre of destination index `i`.
int nearest(int i, int sourceSize, int destinationSize)
{
    // From 2 pixels to 4, indices 0 to 3 give 2/8, 6/8, 10/8 and 14/8, that is 0, 0, 1, 1. The
    // result stays below sourceSize for every valid i.
    return static_cast<int>((2 * static_cast<std::int64_t>(i) + 1) * sourceSize /
                            (2 * static_cast<std::int64_t>(destinationSize)));
}

}  // namespace

void StretchPlan::plan(const Image& source, const PixelTarget& destination)
{
    // The pixel pointer counts too, because the remembered fills describe one particular piece of
    // memory.
    if (planned_.pixels == destination.pixels && planned_.width == destination.width &&
        planned_.height == destination.height && planned_.pitch == destination.pitch &&
        plannedSource_[0] == source.width && plannedSource_[1] == source.height)
        return;
    planned_ = destination;
    plannedSource_[0] = source.width;
    plannedSource_[1] = source.height;

    runs_.clear();
    for (int x = 0; x < destination.width; ++x) {
        const int from = nearest(x, source.width, destination.width);
        // From 4 columns to 3 the sources are 0, 2, 3, giving a run of one and a run of two. Equal
        // widths give a single run.
        if (!runs_.empty() && runs_.back().source + runs_.back().length == from)
            ++runs_.back().length;  // continues the run
        else
            runs_.push_back({x, from, 1});
    }
    sourceRows_.resize(static_cast<std::size_t>(destination.height));
    for (int y = 0; y < destination.height; ++y)
        sourceRows_[y] = nearest(y, source.height, destination.height);
    knownFill_.assign(static_cast<std::size_t>(destination.height),
                      -1);  // a new destination: nothing known
}

void StretchPlan::copy(const Image& source, const PixelTarget& destination, bool kept)
{
    plan(source, destination);
    if (!kept)
        std::fill(knownFill_.begin(), knownFill_.end(), -1);
    for (int y = 0; y < destination.height; ++y)
        copyRow(source, destination, y);
}

void StretchPlan::copyRow(const Image& source, const PixelTarget& destination, int y)
{
    std::uint32_t* row = destination.pixels + static_cast<std::size_t>(y) * destination.pitch;
    const int from = sourceRows_[y];
    if (!source.clearedRows.empty() && source.clearedRows[from]) {
        if (knownFill_[y] != source.clearColor)  // else the row already shows the clear colour
            std::fill_n(row, destination.width, source.clearColor);
        knownFill_[y] = source.clearColor;
        return;
    }
    // Forgetting the fill here makes the row be filled again when it is next cleared.
    knownFill_[y] = -1;
    const std::uint32_t* sourceRow =
        source.pixels.data() + static_cast<std::size_t>(from) * source.pitch;
    for (const Run& run : runs_)
        std::memcpy(row + run.destination, sourceRow + run.source,
                    static_cast<std::size_t>(run.length) * 4);
}

}  // namespace user32
