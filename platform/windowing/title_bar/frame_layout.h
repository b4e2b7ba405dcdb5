// The layout of the frame our Wayland windows draw where the compositor draws none: a title bar
// above the client area, with the title centred and the minimise, maximise and close buttons at
// the right, and, while the window floats, a band around it that shows a shadow and resizes. Also
// which part of the frame lies under a point. Pure: no Wayland, no drawing, no font.
//
// Sizes are in logical pixels (the compositor's surface coordinates); the frame's device pixels
// are those at `scale`, each edge rounded to the nearest device pixel, so that the bar is sharp at
// fractional scales too. The frame is four surfaces around the client area: the top (margin and
// bar), left, right and bottom bands; a maximised, fullscreen or tiled window has the bar alone.
#pragma once

#include <present/geometry.h>

#include <window_system.h>

#include <array>
#include <cstdint>
#include <optional>

namespace windowing::title_bar {

// The bar's height, as GNOME's title bars have it.
inline constexpr int barHeight = 37;
// The band around a floating window that shows its shadow and resizes it.
inline constexpr int margin = 10;
// How far a corner's resize reaches along the edges from the corner.
inline constexpr int cornerReach = 20;
// Each button's slot: its width, and the space kept right of the last and left of the title.
inline constexpr int buttonSlot = 34;
inline constexpr int barPadding = 6;
// The buttons' circles, and the rounded top corners of a floating window.
inline constexpr int buttonDiameter = 24;
inline constexpr int cornerRadius = 8;

// What lies under a point of the window.
enum class Part : std::uint8_t {
    none,  // outside the window, or a band that does not resize
    client,
    caption,
    minimise,
    maximise,
    close,
    top,
    bottom,
    left,
    right,
    topLeft,
    topRight,
    bottomLeft,
    bottomRight,
};

enum class Button : std::uint8_t { minimise, maximise, close };
inline constexpr int buttonCount = 3;

// The part that is this button.
constexpr Part partOf(Button button)
{
    return static_cast<Part>(static_cast<int>(Part::minimise) + static_cast<int>(button));
}

// Whether the part resizes the window (an edge or a corner).
constexpr bool resizes(Part part)
{
    return part >= Part::top;
}

// The four surfaces of the frame.
enum class Band : std::uint8_t { top, left, right, bottom };
inline constexpr int bandCount = 4;

// What the frame is laid out for.
struct FrameRequest {
    ClientSize client;     // logical
    double scale = 1.0;    // device pixels per logical pixel
    bool floating = true;  // not maximised, fullscreen or tiled: a shadow band that resizes
    bool resizable = true;
    bool canMinimise = true;  // the compositor's capabilities
    bool canMaximise = true;

    bool operator==(const FrameRequest&) const = default;
};

struct FrameLayout {
    FrameRequest request;
    int margin = 0;  // logical: `title_bar::margin` while floating, else 0
    // Each band's place relative to the client area's top-left corner (logical) and its size in
    // logical and in device pixels; an empty band has no surface.
    std::array<present::Rect, bandCount> bands{};
    std::array<present::Rect, bandCount> bandPixels{};  // x, y 0: the buffer's size
    // In the top band's device pixels:
    present::Rect bar;                                              // the bar itself
    present::Rect title;                                            // where the title may go
    std::array<std::optional<present::Rect>, buttonCount> buttons;  // the shown buttons' slots
    int cornerRadius = 0;  // of the bar's top corners, device pixels

    // The window's geometry for the compositor, relative to the client area: bar and client.
    present::Rect geometry() const;
    // All that the window shows, relative to the client area: the bands and the client area.
    present::Rect extent() const;
};

// The client area under our bar in a window whose geometry the compositor gives this size; at
// least one pixel high, as a window is.
ClientSize clientUnderBar(ClientSize geometry);

// Lays the frame out; buttons that do not fit beside each other are left out, from the left
// (minimise first), and so are those the compositor cannot act on.
FrameLayout layoutFrame(const FrameRequest& request);

// The part under a point given relative to the client area's top-left corner, in logical pixels.
Part hitTest(const FrameLayout& layout, double x, double y);

// The point of a band's surface in the client area's coordinates.
inline std::pair<double, double> fromBand(const FrameLayout& layout, Band band, double x, double y)
{
    const present::Rect& place = layout.bands[static_cast<int>(band)];
    return {x + place.x, y + place.y};
}

}  // namespace windowing::title_bar
