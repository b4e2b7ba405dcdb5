// Draws the frame's surfaces on the CPU into premultiplied ARGB pixels, as wl_shm's ARGB8888
// wants them: the bar in GNOME's plain light look (active or inactive), the title, the three
// buttons with their hovered and pressed looks, and the shadow in the band around a floating
// window, whose top corners are rounded. No theme, no dark style, no animation.
#pragma once

#include "frame_layout.h"
#include "title_text.h"

#include <cstdint>
#include <span>

namespace windowing::title_bar {

// How the frame looks now; a change of it is what redraws the bar.
struct Look {
    bool active = true;         // the window has the keyboard (xdg_toplevel's activated state)
    bool maximised = false;     // the maximise button offers to restore
    Part hovered = Part::none;  // a button under the pointer, or none
    Part pressed = Part::none;  // a button pressed and not yet released

    bool operator==(const Look&) const = default;
};

// Pixels of one band's buffer, rows packed.
struct Canvas {
    std::span<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

// Draws a band of the frame; `title` is the title's line (drawn where the top band has room for
// it), or an empty one.
void drawBand(Canvas canvas, const FrameLayout& layout, Band band, const Look& look,
              const TextImage& title);

}  // namespace windowing::title_bar
