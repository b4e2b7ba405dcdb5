// Presents through SDL's window surface, on drivers other than X11 and Wayland: under the dummy
// driver a plain surface that tests read back.
// SDL keeps one surface per window and makes a new one after a resize, so a buffer is 1 frame old
// unless the surface changed. Surfaces of a pixel format other than XRGB are drawn through staging
// pixels that SDL converts; nothing here scales for high-density displays.
#pragma once

#include "present_backend.h"

#include <cstdint>
#include <vector>

namespace present {

class SurfaceBackend final : public PresentBackend {
public:
    std::optional<Buffer> acquire(SDL_Window* window, std::string& failure) override;
    bool show(SDL_Window* window, std::span<const SDL_Rect> damage, std::string& failure) override;

private:
    SDL_Surface* surface_ = nullptr;  // the window surface last acquired
    PixelTarget drawn_{};             // what the last buffer handed out was
    bool locked_ = false;             // the buffer is the surface itself, locked
    std::vector<std::uint32_t> staging_;
};

}  // namespace present
