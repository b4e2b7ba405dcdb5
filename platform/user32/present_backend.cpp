/*
 * Gives a window the Wayland backend when SDL runs on Wayland, and the surface backend otherwise.
 */
#include "present_backend.h"

#include "display.h"
#include "surface_backend.h"
#include "wayland_backend.h"

namespace user32 {

std::unique_ptr<PresentBackend> makePresentBackend(Window& window)
{
    if (usesWayland())
        return std::make_unique<WaylandBackend>(window);
    return std::make_unique<SurfaceBackend>();
}

}  // namespace user32
