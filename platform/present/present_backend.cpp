#include "present_backend.h"

#include "display.h"
#include "surface_backend.h"
#include "wayland_backend.h"
#include "x11_backend.h"

namespace present {

std::unique_ptr<PresentBackend> makePresentBackend(SDL_Window* window)
{
    if (usesWayland())
        return std::make_unique<WaylandBackend>(window);
    if (auto x11 = X11Backend::open(window))
        return x11;
    return std::make_unique<SurfaceBackend>();
}

}  // namespace present
