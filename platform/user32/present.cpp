// Shows the Direct3D stand-in's finished frames: the image is stretched (nearest neighbour) onto
// the SDL window surface, which SDL copies to the screen without OpenGL. No vsync, no partial
// updates.
#include <present.h>

#include "stretch.h"
#include "window.h"

#include <memory>

namespace user32 {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Tells whether the image's rows all lie inside its pixel span.
bool isWellFormed(const Image& image)
{
    if (image.width <= 0 || image.height <= 0 || image.pitch < image.width)
        return false;
    const std::size_t needed =
        static_cast<std::size_t>(image.pitch) * (image.height - 1) + image.width;
    return image.pixels.size() >= needed &&
           (image.clearedRows.empty() ||
            image.clearedRows.size() >= static_cast<std::size_t>(image.height));
}

// Wraps the image's pixels in an SDL surface without copying them.
SurfacePtr wrap(const Image& image)
{
    // SDL only reads from a blit's source, so dropping const here is safe.
    void* pixels = const_cast<std::uint32_t*>(image.pixels.data());
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormatFrom(
        pixels, image.width, image.height, 32, image.pitch * 4, SDL_PIXELFORMAT_XRGB8888));
}

// Tells whether a surface format holds pixels as the image does (the alpha byte is not shown).
bool isXrgb(Uint32 format)
{
    return format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

bool presentImage(HWND window, const Image& image)
{
    Window* target = findWindow(window);
    if (!target || !isWellFormed(image))
        return false;
    if (target->size.kind == SIZE_MINIMIZED)
        return true;
    // SDL makes a new window surface after a resize, so it is fetched for every frame.
    SDL_Surface* surface = SDL_GetWindowSurface(target->sdl.get());
    if (!surface || surface->w == 0 || surface->h == 0)
        return true;
    if (isXrgb(surface->format->format) && SDL_LockSurface(surface) == 0) {
        target->stretch.copy(image, {static_cast<std::uint32_t*>(surface->pixels), surface->w,
                                     surface->h, surface->pitch / 4});
        SDL_UnlockSurface(surface);
    } else {
        // Another pixel format: stretch into XRGB staging pixels, then let SDL convert them.
        target->staging.resize(static_cast<std::size_t>(surface->w) * surface->h);
        target->stretch.copy(image, {target->staging.data(), surface->w, surface->h, surface->w});
        if (const SurfacePtr staged = wrap({target->staging, surface->w, surface->h, surface->w}))
            SDL_BlitSurface(staged.get(), nullptr, surface, nullptr);
    }
    SDL_UpdateWindowSurface(target->sdl.get());
    return true;
}

int displayRefreshRate(HWND window)
{
    const Window* target = findWindow(window);
    if (!target)
        return 0;
    const int display = SDL_GetWindowDisplayIndex(target->sdl.get());
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

}  // namespace user32
