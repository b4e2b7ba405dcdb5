/*
 * Creates the picture's surface objects together, destroys them together and commits its frames; a
 * null surface_ marks it closed.
 */
#include "wayland_picture.h"

#include "wayland_connection.h"

#include <viewporter-client.h>
#include <wayland-client.h>

#include <utility>

namespace windowing {

WaylandPicture::WaylandPicture(WaylandConnection& connection, wl_surface* window, PlaceOf place)
    : connection_(connection), window_(window), place_(std::move(place))
{
    surface_ = wl_compositor_create_surface(connection_.compositor());
    // The picture's commits show at once, not at the window's next.
    subsurface_ = wl_subcompositor_get_subsurface(connection_.subcompositor(), surface_, window_);
    wl_subsurface_set_desync(subsurface_);
    if (connection_.viewporter())
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
}

void WaylandPicture::close()
{
    if (!surface_)
        return;
    // The viewport and the subsurface belong to the surface and go before it.
    if (viewport_)
        wp_viewport_destroy(viewport_);
    wl_subsurface_destroy(subsurface_);
    wl_surface_destroy(surface_);
    viewport_ = nullptr;
    subsurface_ = nullptr;
    surface_ = nullptr;
    // Others may share the picture longer than the window lives, so the function that reaches into
    // the window is dropped.
    place_ = {};
}

bool WaylandPicture::fitViewport(ClientSize size)
{
    if (viewportSize_ == size)
        return false;
    // Without a viewport no size is recorded, so asking for the same size again still gives true.
    if (viewport_) {
        wp_viewport_set_destination(viewport_, size.width, size.height);
        viewportSize_ = size;
    }
    return true;
}

void WaylandPicture::commit()
{
    wl_surface_commit(surface_);
    if (!placed_)
        wl_surface_commit(window_);  // the repaint it causes places the picture
    placed_ = true;
}

}  // namespace windowing
