/*
 * Draws one band of a window's frame at a time into a canvas of premultiplied pixels that has its
 * own origin. drawBand() tells drawShadow() where the window's edges lie as seen from that band;
 * drawShadow() overwrites every pixel, so it has to run before the edge line, buttons and title,
 * which are blended over it. Smooth shapes are signed distances, negative inside, that coverage()
 * turns into the painted share of a pixel. Logical sizes such as the margin are multiplied by the
 * request's scale, while the bar, buttons and title room are used as device pixels.
 */
#include "frame_drawing.h"

#include <algorithm>
#include <cmath>

namespace windowing::title_bar {

using present::Rect;

namespace {

// GNOME's light title bar colours, 0xRRGGBB.
struct Palette {
    std::uint32_t bar;
    std::uint32_t barEdge;     // the line under the bar
    std::uint32_t foreground;  // title and symbols
};
constexpr Palette activePalette{0xEBEBEB, 0xD5D5D5, 0x2E2E2E};
constexpr Palette inactivePalette{0xFAFAFA, 0xE5E5E5, 0x929292};

// The buttons' circles: their darkness at rest, under the pointer and pressed.
constexpr double buttonAlpha = 0.08;
constexpr double hoveredButtonAlpha = 0.16;
constexpr double pressedButtonAlpha = 0.30;
// The shadow's darkness at the window's edge; it fades out across the band.
constexpr double shadowAlpha = 0.25;
// Stands for a window edge that a band does not see: so far off that it is never the nearest edge
// and adds nothing to a distance.
constexpr double unbounded = 1e9;

// Lays `rgb` at `alpha` over a premultiplied pixel.
void blend(std::uint32_t& pixel, std::uint32_t rgb, double alpha)
{
    if (alpha <= 0.0)
        return;
    alpha = std::min(alpha, 1.0);
    // The source is opaque, so the alpha byte is mixed like the colours and the result stays
    // premultiplied. 0xEBEBEB at 0.5 over an empty pixel gives 0x80767676: 255 * 0.5 rounds to
    // 0x80 and 235 * 0.5 to 0x76. With alpha held to 1, no byte can pass 255 and spill into the
    // next.
    const std::uint32_t source = 0xFF000000u | rgb;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double over = ((source >> shift) & 0xFF) * alpha;
        const double under = ((pixel >> shift) & 0xFF) * (1.0 - alpha);
        result |= static_cast<std::uint32_t>(std::lround(over + under)) << shift;
    }
    pixel = result;
}

// Coverage of a pixel whose centre lies `distance` device pixels outside a shape's edge.
double coverage(double distance)
{
    // The edge is smoothed over one pixel: a centre 0.5 or more inside gives 1, one on the edge
    // 0.5, one 0.25 outside 0.25, and one 0.5 or more outside 0.
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// The distance from a point to a rectangle whose top corners are rounded: negative inside.
double distanceToWindow(double x, double y, double x0, double y0, double x1, double y1,
                        double radius)
{
    // cx is x held between the centres of the two corner circles. It differs from x only in the
    // columns of a corner, where, above the circles' centre line, the distance is taken from the
    // circle instead of the straight edges. With a radius of 12 and the corner at (0, 0), the
    // point (0, 0) lies about 4.97 outside.
    const double cx = x < x0 + radius ? x0 + radius : x > x1 - radius ? x1 - radius : x;
    if (radius > 0 && y < y0 + radius && cx != x)
        return std::hypot(x - cx, y - (y0 + radius)) - radius;
    const double dx = std::max({x0 - x, x - x1, 0.0});
    const double dy = std::max({y0 - y, y - y1, 0.0});
    if (dx > 0 || dy > 0)
        return std::hypot(dx, dy);
    // Inside, the nearest edge decides, with the sign turned.
    return -std::min({x - x0, x1 - x, y - y0, y1 - y});
}

// The distance from a point to the segment from (ax, ay) to (bx, by).
double distanceToSegment(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    // t is where the point projects onto the segment, 0 at the first end and 1 at the second; the
    // clamp measures points beyond an end from that end, which rounds the stroke's tips. The two
    // ends must differ, as the division is by the squared length.
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

class Painter {
public:
    explicit Painter(Canvas canvas) : canvas_(canvas) {}

    std::uint32_t& at(int x, int y)
    {
        // Does no bounds check: callers keep x and y inside the canvas, as the loops below do by
        // clipping.
        return canvas_.pixels[static_cast<std::size_t>(y) * canvas_.width + x];
    }

    void fill(const Rect& area, std::uint32_t rgb, double alpha)
    {
        for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, canvas_.height); ++y)
            for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, canvas_.width); ++x)
                blend(at(x, y), rgb, alpha);
    }

    // Lays `rgb` over the pixels of `area` at the coverage `shape` gives each pixel's centre.
    template <typename Shape>
    void paint(const Rect& area, std::uint32_t rgb, double alpha, Shape shape)
    {
        // The shape is asked at pixel centres, hence the added 0.5, in canvas coordinates and not
        // relative to `area`, which only limits the pixels visited.
        for (int y = std::max(area.y, 0); y < std::min(area.y + area.height, canvas_.height); ++y)
            for (int x = std::max(area.x, 0); x < std::min(area.x + area.width, canvas_.width); ++x)
                blend(at(x, y), rgb, alpha * shape(x + 0.5, y + 0.5));
    }

    void text(const TextImage& line, int left, int top, std::uint32_t rgb)
    {
        // The title is clipped to the canvas pixel by pixel, so `left` and `top` may be negative.
        // Its coverage bytes, 0 to 255, serve as the alpha.
        for (int y = 0; y < line.height; ++y)
            for (int x = 0; x < line.width; ++x)
                if (left + x >= 0 && top + y >= 0 && left + x < canvas_.width &&
                    top + y < canvas_.height)
                    blend(at(left + x, top + y), rgb,
                          line.coverage[static_cast<std::size_t>(y) * line.width + x] / 255.0);
    }

    Canvas canvas_;
};

// Fills a band with the window's shadow and, inside the window's edge, the bar's colour, the
// window's edge given in the band's device pixels.
void drawShadow(Painter& painter, double x0, double y0, double x1, double y1, double radius,
                double band, std::uint32_t bar)
{
    for (int y = 0; y < painter.canvas_.height; ++y)
        for (int x = 0; x < painter.canvas_.width; ++x) {
            const double distance = distanceToWindow(x + 0.5, y + 0.5, x0, y0, x1, y1, radius);
            // Falls from 1 at the window's edge to 0 at the band's outer side and is squared
            // below, so the shadow thins quickly at first: halfway out the alpha is 255 * 0.25 *
            // 0.25, about 16. A band of 0, where there is no margin, has no shadow and avoids the
            // division.
            const double fade = band > 0 ? std::max(0.0, 1.0 - distance / band) : 0.0;
            std::uint32_t& pixel = painter.at(x, y);
            pixel = 0;
            if (distance > 0)
                pixel = static_cast<std::uint32_t>(std::lround(255 * shadowAlpha * fade * fade))
                        << 24;
            // Laid over the shadow, so that pixels cut by the window's edge mix both. Pixels well
            // outside have a coverage of 0 and keep the shadow alone.
            blend(pixel, bar, coverage(distance));
        }
}

// Draws a button's symbol, centred on (cx, cy), in device pixels at `scale`.
void drawSymbol(Painter& painter, Button button, bool maximised, double cx, double cy, double scale,
                std::uint32_t rgb)
{
    // The box is rounded to whole pixels so that straight strokes fill whole rows and columns and
    // stay sharp. At scale 1 it is 8 pixels wide with strokes of 1; at 1.5 it is 12 with strokes
    // of 2.
    const int half = static_cast<int>(std::lround(4 * scale));  // the symbol's box, 8 logical
    const int stroke = std::max(1, static_cast<int>(std::lround(scale)));
    const int left = static_cast<int>(std::lround(cx)) - half;
    const int top = static_cast<int>(std::lround(cy)) - half;
    // The four sides overlap at the corners, which does not show because they are opaque.
    const auto outline = [&](int x, int y, int size) {
        painter.fill({x, y, size, stroke}, rgb, 1.0);
        painter.fill({x, y + size - stroke, size, stroke}, rgb, 1.0);
        painter.fill({x, y, stroke, size}, rgb, 1.0);
        painter.fill({x + size - stroke, y, stroke, size}, rgb, 1.0);
    };
    switch (button) {
    case Button::minimise:
        painter.fill({left, top + 2 * half - stroke, 2 * half, stroke}, rgb, 1.0);
        break;
    case Button::maximise:
        if (!maximised) {
            outline(left, top, 2 * half);
            break;
        }
        {  // restore: a smaller window in front of another
            // Of the window behind, only the top and right sides are drawn, since the one in front
            // hides the rest. At scale 1 both are 6 pixels wide in the box of 8, set 2 apart in
            // each direction.
            const int step = static_cast<int>(std::lround(2 * scale));
            const int size = 2 * half - step;
            painter.fill({left + step, top, size, stroke}, rgb, 1.0);
            painter.fill({left + 2 * half - stroke, top, stroke, size}, rgb, 1.0);
            outline(left, top + step, size);
        }
        break;
    case Button::close: {
        const double width = 0.75 * scale;  // half the stroke
        const double a = left + 0.5 * scale, b = left + 2 * half - 0.5 * scale;
        const double c = top + 0.5 * scale, d = top + 2 * half - 0.5 * scale;
        // The area is a pixel larger than the box on each side to leave room for the strokes' soft
        // edges.
        painter.paint({left - 1, top - 1, 2 * half + 2, 2 * half + 2}, rgb, 1.0,
                      [&](double x, double y) {
                          // Taking the nearer diagonal paints the cross as one shape, so the soft
                          // edges where the strokes meet are not blended twice.
                          const double distance = std::min(distanceToSegment(x, y, a, c, b, d),
                                                           distanceToSegment(x, y, a, d, b, c));
                          return coverage(distance - width);
                      });
        break;
    }
    }
}

void drawTop(Painter& painter, const FrameLayout& layout, const Look& look, const TextImage& title)
{
    const Palette& palette = look.active ? activePalette : inactivePalette;
    const Rect& bar = layout.bar;
    const double margin = layout.margin * layout.request.scale;
    // The bottom edge is unbounded because the window goes on below this band; a real one would
    // count as the nearest edge and round off the wrong side of the bar.
    drawShadow(painter, bar.x, bar.y, bar.x + bar.width, unbounded, layout.cornerRadius, margin,
               palette.bar);
    // The line takes the bar's own last rows, at least one, so it adds no height.
    const int edge = std::max(1, static_cast<int>(std::lround(layout.request.scale)));
    painter.fill({bar.x, bar.y + bar.height - edge, bar.width, edge}, palette.barEdge, 1.0);

    const double radius = buttonDiameter * layout.request.scale / 2;
    // A slot's number is both its index in the layout and its Button value, so the two orders must
    // agree. Slots without a place are skipped.
    for (int slot = 0; slot < buttonCount; ++slot) {
        if (!layout.buttons[slot])
            continue;
        const Rect& place = *layout.buttons[slot];
        const Part part = partOf(static_cast<Button>(slot));
        // Pressed wins over hovered when the pointer is on the button it holds down.
        const double alpha = look.pressed == part   ? pressedButtonAlpha
                             : look.hovered == part ? hoveredButtonAlpha
                                                    : buttonAlpha;
        const double cx = place.x + place.width / 2.0;
        const double cy = place.y + place.height / 2.0;
        painter.paint(place, 0x000000, alpha, [&](double x, double y) {
            return coverage(std::hypot(x - cx, y - cy) - radius);
        });
        drawSymbol(painter, static_cast<Button>(slot), look.maximised, cx, cy, layout.request.scale,
                   palette.foreground);
    }

    if (title.empty())
        return;
    const Rect& room = layout.title;
    // The title is centred on the whole bar, then moved as little as needed to stay in its room.
    // With a bar of 400 from 0, a title of 100 and room from 10 to 220, it goes from 150 to 120.
    // The inner max keeps the clamp's bounds in order for a title wider than its room, which then
    // starts at the room's left.
    const int centred = bar.x + (bar.width - title.width) / 2;
    const int left =
        std::clamp(centred, room.x, std::max(room.x, room.x + room.width - title.width));
    painter.text(title, left, bar.y + (bar.height - title.height) / 2, palette.foreground);
}

}  // namespace

void drawBand(Canvas canvas, const FrameLayout& layout, Band band, const Look& look,
              const TextImage& title)
{
    Painter painter(canvas);
    const double margin = layout.margin * layout.request.scale;
    const std::uint32_t bar = (look.active ? activePalette : inactivePalette).bar;
    switch (band) {
    case Band::top:
        drawTop(painter, layout, look, title);
        break;
    case Band::left:
        // The window begins where this canvas ends, so all of the band lies outside and fades
        // leftwards; the right band mirrors this with the window ending at 0.
        drawShadow(painter, canvas.width, -unbounded, unbounded, unbounded, 0, margin, bar);
        break;
    case Band::right:
        drawShadow(painter, -unbounded, -unbounded, 0, unbounded, 0, margin, bar);
        break;
    case Band::bottom:
        // The window's bottom is the canvas's top row, and its sides lie a margin in from the
        // canvas's ends, so the shadow rounds both lower corners.
        drawShadow(painter, margin, -unbounded, canvas.width - margin, 0, 0, margin, bar);
        break;
    }
}

}  // namespace windowing::title_bar
