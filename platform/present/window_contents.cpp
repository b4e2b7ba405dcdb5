#include "window_contents.h"

#include <algorithm>
#include <array>

namespace present {
namespace {

// The count lives with the SDL window itself, as the value of a data pointer, so that it goes
// with the window and needs no table of windows.
constexpr const char* countKey = "coneview-contents-serial";

// SDL window events after which the window system may no longer show what the window last showed.
constexpr std::array<Uint8, 6> contentsLosingEvents = {
    SDL_WINDOWEVENT_SHOWN,   SDL_WINDOWEVENT_EXPOSED,  SDL_WINDOWEVENT_SIZE_CHANGED,
    SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MAXIMIZED};

// Counts a possible loss of a window's pixels; SDL calls it as it adds each event to its queue.
int countLostContents(void*, SDL_Event* event)
{
    if (event->type != SDL_WINDOWEVENT ||
        std::ranges::find(contentsLosingEvents, event->window.event) == contentsLosingEvents.end())
        return 0;
    if (SDL_Window* window = SDL_GetWindowFromID(event->window.windowID))
        countContentsChange(window);
    return 0;
}

}  // namespace

std::uintptr_t contentsSerial(SDL_Window* window)
{
    return reinterpret_cast<std::uintptr_t>(SDL_GetWindowData(window, countKey));
}

std::uintptr_t countContentsChange(SDL_Window* window)
{
    const std::uintptr_t next = contentsSerial(window) + 1;
    SDL_SetWindowData(window, countKey, reinterpret_cast<void*>(next));
    return next;
}

void watchWindowContents()
{
    SDL_DelEventWatch(countLostContents, nullptr);  // at most one watch, however many holders
    SDL_AddEventWatch(countLostContents, nullptr);
}

}  // namespace present
