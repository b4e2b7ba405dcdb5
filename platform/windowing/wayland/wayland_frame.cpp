/*
 * Draws a window's border and title bar as bands, each a subsurface of the window's surface with
 * buffers of its own. update compares the new request, look and title with the last ones and calls
 * drawBand only for bands that differ or are still owed a drawing. drawBand paints a buffer, sends
 * what changed in position and scale, and commits. Each BandSurface records what its surface was
 * last sent, and the next comparison rests on that.
 */
#include "wayland_frame.h"

#include "wayland_connection.h"

#include <viewporter-client.h>
#include <wayland-client.h>

#include <cmath>

namespace windowing {

using present::ShmBufferPool;

using namespace title_bar;

WaylandFrame::WaylandFrame(WaylandConnection& connection, wl_surface* parent, TitleFont* font)
    : connection_(connection), font_(font)
{
    for (BandSurface& band : bands_) {
        band.surface = wl_compositor_create_surface(connection_.compositor());
        band.subsurface =
            wl_subcompositor_get_subsurface(connection_.subcompositor(), band.surface, parent);
        if (connection_.viewporter())
            band.viewport = wp_viewporter_get_viewport(connection_.viewporter(), band.surface);
        // The pool is made from this struct, and the struct points back to the pool, so that
        // pointer can be filled in only once the pool exists.
        band.compositor = {.shm = connection_.shm(), .pool = nullptr, .alpha = true};
        band.buffers = std::make_unique<ShmBufferPool<CompositorBuffers>>(band.compositor);
        band.compositor.pool = band.buffers.get();
    }
}

WaylandFrame::~WaylandFrame()
{
    for (BandSurface& band : bands_) {
        // The viewport and subsurface are extensions of the surface and go before it. The buffers
        // go last, when no surface shows them.
        if (band.viewport)
            wp_viewport_destroy(band.viewport);
        wl_subsurface_destroy(band.subsurface);
        wl_surface_destroy(band.surface);
        band.buffers.reset();
    }
}

std::optional<Band> WaylandFrame::bandOf(wl_surface* surface) const
{
    for (int band = 0; band < bandCount; ++band)
        if (bands_[band].surface == surface)
            return static_cast<Band>(band);
    return std::nullopt;
}

void WaylandFrame::update(const FrameRequest& request, const Look& look, const std::string& title)
{
    // laidOut_ covers the first call, when a request equal to the default one would otherwise pass
    // as already laid out.
    const bool relaid = !laidOut_ || !(request == layout_.request);
    if (relaid) {
        layout_ = layoutFrame(request);
        laidOut_ = true;
    }
    // The title's line, drawn again when its text, size or room changes.
    const bool retitled = relaid || title != title_;
    if (retitled) {
        title_ = title;
        // The text is rendered in device pixels, so the size follows the scale, with halves
        // rounded up: a size of 13 at scale 1.5 would give 19.5 and so 20.
        const int pixelSize = static_cast<int>(std::lround(titlePixelSize * request.scale));
        titleImage_ = font_ ? font_->render(title_, pixelSize, layout_.title.width) : TextImage{};
    }
    // Only the top band is redrawn for a new look or title; the others wait for a new layout. A
    // band that found no free buffer is drawn again here even if nothing else changed.
    if (relaid || retitled || !(look == look_) || bands_[0].stale)
        drawBand(Band::top, look);
    for (Band band : {Band::left, Band::right, Band::bottom})
        if (relaid || bands_[static_cast<int>(band)].stale)
            drawBand(band, look);
    look_ = look;
}

void WaylandFrame::drawBand(Band which, const Look& look)
{
    BandSurface& band = bands_[static_cast<int>(which)];
    const present::Rect& place = layout_.bands[static_cast<int>(which)];
    const present::Rect& pixels = layout_.bandPixels[static_cast<int>(which)];
    if (place.empty()) {
        if (band.shown) {
            // Attaching no buffer and committing hides the surface; `shown` keeps this from being
            // sent again at each update.
            wl_surface_attach(band.surface, nullptr, 0, 0);
            wl_surface_commit(band.surface);
            band.shown = false;
        }
        return;
    }
    auto* buffer = band.buffers->acquire(pixels.width, pixels.height);
    band.stale = !buffer;  // every buffer still the compositor's: drawn at the next update
    if (!buffer)
        return;
    title_bar::drawBand({buffer->pixels(), pixels.width, pixels.height}, layout_, which, look,
                        titleImage_);
    // A whole scale is the buffer's; a fractional one needs the viewport (the compositor tells
    // none where it has no viewporter).
    const double scale = layout_.request.scale;
    // At scale 2 a band of 100 by 30 has a buffer of 200 by 60 and buffer scale 2. At 1.5 the
    // buffer is 150 by 45 with buffer scale 1, and the viewport maps it onto 100 by 30.
    const bool whole = scale == std::round(scale) || !band.viewport;
    const int bufferScale = whole ? static_cast<int>(std::lround(scale)) : 1;
    // The parent is the window's surface, which begins at the extent's corner.
    const present::Rect extent = layout_.extent();
    // With an extent starting at (-4, -30), a band at (800, -30) is placed at (804, 0). The zero
    // sizes let the comparison below look at the corner alone.
    const present::Rect position = {place.x - extent.x, place.y - extent.y, 0, 0};
    if (!(position == band.position) || !band.shown)
        wl_subsurface_set_position(band.subsurface, position.x, position.y);
    if (bufferScale != band.bufferScale)
        wl_surface_set_buffer_scale(band.surface, bufferScale);
    // The destination stays in force until changed. Back at a whole scale, -1, -1 removes it, or
    // the band would keep being stretched to the old size.
    if (!whole &&
        (!band.viewed || place.width != band.place.width || place.height != band.place.height))
        wp_viewport_set_destination(band.viewport, place.width, place.height);
    else if (whole && band.viewed)
        wp_viewport_set_destination(band.viewport, -1, -1);
    wl_surface_attach(band.surface, buffer->handle(), 0, 0);
    // Damage in buffer pixels exists from version 4 on; older surfaces take it in surface units,
    // hence the different sizes.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(band.surface)) >= 4)
        wl_surface_damage_buffer(band.surface, 0, 0, pixels.width, pixels.height);
    else
        wl_surface_damage(band.surface, 0, 0, place.width, place.height);
    wl_surface_commit(band.surface);
    band.buffers->submitted(*buffer);
    // Recorded only after the commit, so an early return above leaves the values the surface
    // really has.
    band.place = place;
    band.position = position;
    band.bufferScale = bufferScale;
    band.viewed = !whole;
    band.shown = true;
}

}  // namespace windowing
