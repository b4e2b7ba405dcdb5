/*
 * Chooses a window's backend in a fixed order: Wayland, then one of two for X11, then
 * SurfaceBackend. The same opening calls also serve to find out why a window cannot show pixels.
 */
#include "present_backend.h"

#include "display.h"
#include "surface_backend.h"
#include "wayland_backend.h"
#include "x11_backend.h"
#include "x11_image_backend.h"

namespace present {

std::unique_ptr<PresentBackend> makePresentBackend(SDL_Window* window)
{
    if (usesWayland())
        return std::make_unique<WaylandBackend>(window);
    std::string failure;
    if (std::optional<X11Window> x11 = openX11Window(window, failure)) {
        if (takesMemoryFiles(x11->connection.get()))
            return X11Backend::open(window, std::move(*x11));
        return std::make_unique<X11ImageBackend>(std::move(*x11));
    }
    // With no X11 window, only an empty `failure` leads on to SurfaceBackend.
    if (!failure.empty())
        leaveForUnshowableWindow(failure);
    return std::make_unique<SurfaceBackend>();
}

std::string whyCannotShowPixels(SDL_Window* window)
{
    // Stays empty when opening gives no reason.
    std::string failure;
    if (usesWayland())
        WaylandConnection::open(window, failure);
    else
        openX11Window(window, failure);
    return failure;
}

}  // namespace present
