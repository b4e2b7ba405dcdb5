/*
 * Turns a request into rectangles, then finds the part under a point from the same rectangles. Two
 * coordinate systems meet here: bands and points are logical, with the client area's top-left at
 * (0, 0) and the bar at negative y, while the bar, title and buttons are device pixels counted
 * from the top band's corner. hitTest reads the margin, request and button slots that layoutFrame
 * stored, and leaves only points in the margin to resizePart.
 */
#include "frame_layout.h"

#include <algorithm>
#include <cmath>

namespace windowing::title_bar {

using present::Rect;

namespace {

// A logical length or place at the device's scale, rounded to the nearest device pixel.
int device(double logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

// The device pixels from logical `x0` to `x1` and `y0` to `y1`, each edge rounded on its own so
// that neighbours share their edges.
Rect deviceRect(double x0, double y0, double x1, double y1, double scale)
{
    const int left = device(x0, scale);
    const int top = device(y0, scale);
    // Sizes come from the rounded edges: at scale 1.25, slots 10 to 44 and 44 to 78 become 13 to
    // 55 and 55 to 98, 42 and 43 wide, where rounding 42.5 itself would overlap them.
    return {left, top, device(x1, scale) - left, device(y1, scale) - top};
}

// Whether a button shows, as the compositor's capabilities allow.
bool offered(Button button, const FrameRequest& request)
{
    switch (button) {
    case Button::minimise:
        return request.canMinimise;
    case Button::maximise:
        // A window of fixed size gets no maximise button, even where the compositor could maximise
        // it.
        return request.canMaximise && request.resizable;
    case Button::close:
        return true;
    }
    return false;
}

// The edge or corner of the band a point outside the window's geometry lies in.
Part resizePart(const FrameLayout& layout, double x, double y)
{
    const int width = layout.request.client.width;
    const int height = layout.request.client.height;
    const bool top = y < -barHeight;
    const bool bottom = y >= height;
    const bool nearTop = y < -barHeight + cornerReach;
    const bool nearBottom = y >= height - cornerReach;
    const bool left = x < 0 || (x < cornerReach && (top || bottom));
    // Left wins where both corner reaches overlap, in a window narrower than 40.
    const bool right = !left && (x >= width || (x >= width - cornerReach && (top || bottom)));
    if (left || right) {
        if (top || nearTop)
            return left ? Part::topLeft : Part::topRight;
        if (bottom || nearBottom)
            return left ? Part::bottomLeft : Part::bottomRight;
        return left ? Part::left : Part::right;
    }
    // hitTest has already taken the bar and client area, so a point between the sides that is not
    // above is below.
    return top ? Part::top : Part::bottom;
}

}  // namespace

FrameLayout layoutFrame(const FrameRequest& request)
{
    FrameLayout layout;
    layout.request = request;
    const int m = request.floating ? margin : 0;
    const int width = request.client.width;
    const int height = request.client.height;
    const double scale = request.scale;
    layout.margin = m;
    // The top band spans the margin's upper corners and the bottom band its lower ones, so the
    // side bands are only as high as the client area and none overlap.
    layout.bands[static_cast<int>(Band::top)] = {-m, -barHeight - m, width + 2 * m, barHeight + m};
    if (m > 0) {
        layout.bands[static_cast<int>(Band::left)] = {-m, 0, m, height};
        layout.bands[static_cast<int>(Band::right)] = {width, 0, m, height};
        layout.bands[static_cast<int>(Band::bottom)] = {-m, height, width + 2 * m, m};
    }
    for (int band = 0; band < bandCount; ++band) {
        const Rect& place = layout.bands[band];
        layout.bandPixels[band] =
            place.empty() ? Rect{}
                          : Rect{0, 0, device(place.width, scale), device(place.height, scale)};
    }

    // In the top band's logical coordinates, from its top-left corner.
    layout.bar = deviceRect(m, m, m + width, m + barHeight, scale);
    double buttonsLeft = m + width - barPadding;
    for (int slot = buttonCount - 1; slot >= 0; --slot) {
        const auto button = static_cast<Button>(slot);
        if (button == Button::close) {
            // Always there: where the bar is narrower than its slot and padding, at its left.
            const double right = std::max(buttonsLeft, m + std::min<double>(width, buttonSlot));
            // With margin 10 and width 30, right is 40 and the left edge stops at 10, so the slot
            // shrinks to the bar.
            buttonsLeft = std::max<double>(right - buttonSlot, m);
            layout.buttons[slot] = deviceRect(buttonsLeft, m, right, m + barHeight, scale);
            continue;
        }
        // A skipped button leaves buttonsLeft alone, so the next one takes its place. Without a
        // margin, maximise needs a width of 80 and minimise beside it 114.
        if (!offered(button, request) || buttonsLeft - buttonSlot < m + barPadding)
            continue;
        layout.buttons[slot] =
            deviceRect(buttonsLeft - buttonSlot, m, buttonsLeft, m + barHeight, scale);
        buttonsLeft -= buttonSlot;
    }
    const double titleLeft = m + barPadding;
    // Keeps the title's width from going negative when the buttons fill the bar.
    const double titleRight = std::max(titleLeft, buttonsLeft - barPadding);
    layout.title = deviceRect(titleLeft, m, titleRight, m + barHeight, scale);
    layout.cornerRadius = request.floating ? device(cornerRadius, scale) : 0;
    return layout;
}

Rect FrameLayout::geometry() const
{
    return {0, -barHeight, request.client.width, request.client.height + barHeight};
}

Rect FrameLayout::extent() const
{
    // Here margin is the layout's own field, 0 unless floating, not the constant of that name.
    return {-margin, -barHeight - margin, request.client.width + 2 * margin,
            request.client.height + barHeight + 2 * margin};
}

ClientSize clientUnderBar(ClientSize geometry)
{
    return {geometry.width, std::max(1, geometry.height - barHeight)};
}

Part hitTest(const FrameLayout& layout, double x, double y)
{
    const int width = layout.request.client.width;
    const int height = layout.request.client.height;
    const int m = layout.margin;
    if (x >= 0 && x < width && y >= 0 && y < height)
        return Part::client;
    if (x >= 0 && x < width && y >= -barHeight && y < 0) {
        const double scale = layout.request.scale;
        // Moves the point to the top band's corner before scaling, to match the stored slots.
        const int px = static_cast<int>(std::floor((x + m) * scale));
        const int py = static_cast<int>(std::floor((y + barHeight + m) * scale));
        for (int slot = 0; slot < buttonCount; ++slot)
            if (layout.buttons[slot] && layout.buttons[slot]->contains(px, py))
                return partOf(static_cast<Button>(slot));
        return Part::caption;
    }
    const bool inBand = x >= -m && x < width + m && y >= -barHeight - m && y < height + m;
    if (!inBand || m == 0 || !layout.request.resizable)
        return Part::none;
    return resizePart(layout, x, y);
}

}  // namespace windowing::title_bar
