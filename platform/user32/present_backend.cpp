#include "present_backend.h"

#include "surface_backend.h"

namespace user32 {

std::unique_ptr<PresentBackend> makePresentBackend(Window&)
{
    return std::make_unique<SurfaceBackend>();
}

}  // namespace user32
