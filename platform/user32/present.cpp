// The portable half of presentation: validates the image, asks the window system's backend for a
// buffer, stretches into it and hands it back. Rows that already show what they should are left
// alone; everything is drawn again when the buffer's contents are unknown.
#include <present.h>

#include "present_backend.h"

#include <cerrno>
#include <cstdio>

namespace user32 {
namespace {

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

}  // namespace

struct Presenter::State {
    std::unique_ptr<PresentBackend> backend;
    StretchPlan stretch;
    std::uint64_t contentsSerial = 0;  // the window's serial right after this presenter's last show
    bool failureReported = false;
};

Presenter::Presenter(HWND window) : window_(window), state_(std::make_unique<State>()) {}

Presenter::~Presenter() = default;

bool Presenter::present(const Image& image)
{
    Window* window = findWindow(window_);
    if (!window) {
        state_->backend.reset();  // its window is gone with everything the backend held for it
        return false;
    }
    if (!isWellFormed(image))
        return false;
    if (window->size.kind == SIZE_MINIMIZED)
        return true;
    if (!state_->backend)
        state_->backend = makePresentBackend(*window);
    std::string failure;
    std::optional<Buffer> buffer = state_->backend->acquire(*window, failure);
    if (buffer && !buffer->pixels.pixels)
        return true;
    if (buffer) {
        if (window->contentsSerial != state_->contentsSerial)
            buffer->age = 0;  // lost, or drawn by someone else, since this presenter's last frame
        state_->stretch.copy(image, buffer->pixels, buffer->age == 1);
        const SDL_Rect whole{0, 0, buffer->pixels.width, buffer->pixels.height};
        if (state_->backend->show(*window, {&whole, 1}, failure)) {
            state_->contentsSerial = ++window->contentsSerial;
            return true;
        }
    }
    if (!state_->failureReported)
        std::fprintf(stderr, "%s: the window cannot show the frame: %s\n",
                     program_invocation_short_name, failure.c_str());
    state_->failureReported = true;
    return false;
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
