#include "surface_backend.h"

namespace present {
namespace {

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Tells whether a surface format holds pixels as the image does (the alpha byte is not shown).
bool isXrgb(Uint32 format)
{
    return format == SDL_PIXELFORMAT_XRGB8888 || format == SDL_PIXELFORMAT_ARGB8888;
}

// Tells whether two targets are the same pixels laid out the same way.
bool sameTarget(const PixelTarget& a, const PixelTarget& b)
{
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.pitch == b.pitch;
}

}  // namespace

std::optional<Buffer> SurfaceBackend::acquire(SDL_Window* window, std::string& failure)
{
    // SDL makes a new window surface after a resize, so it is fetched for every frame.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) {
        failure = SDL_GetError();
        return std::nullopt;
    }
    if (surface->w == 0 || surface->h == 0)
        return Buffer{};
    PixelTarget target{nullptr, surface->w, surface->h, surface->w};
    locked_ = isXrgb(surface->format->format) && SDL_LockSurface(surface) == 0;
    if (locked_) {
        target.pixels = static_cast<std::uint32_t*>(surface->pixels);
        target.pitch = surface->pitch / 4;
    } else {
        staging_.resize(static_cast<std::size_t>(surface->w) * surface->h);
        target.pixels = staging_.data();
    }
    const bool same = surface == surface_ && sameTarget(target, drawn_);
    surface_ = surface;
    drawn_ = target;
    return Buffer{target, same ? 1 : 0};
}

bool SurfaceBackend::show(SDL_Window* window, std::span<const SDL_Rect> damage,
                          std::string& failure)
{
    if (locked_) {
        SDL_UnlockSurface(surface_);
    } else {
        // Another pixel format: SDL converts the staged XRGB pixels of each damaged rectangle.
        SurfacePtr staged(SDL_CreateRGBSurfaceWithFormatFrom(drawn_.pixels, drawn_.width,
                                                             drawn_.height, 32, drawn_.pitch * 4,
                                                             SDL_PIXELFORMAT_XRGB8888));
        for (const SDL_Rect& rect : damage) {
            SDL_Rect to = rect;
            if (!staged || SDL_BlitSurface(staged.get(), &rect, surface_, &to) != 0) {
                failure = SDL_GetError();
                return false;
            }
        }
    }
    if (SDL_UpdateWindowSurfaceRects(window, damage.data(), static_cast<int>(damage.size())) != 0) {
        failure = SDL_GetError();
        return false;
    }
    return true;
}

}  // namespace present
