// Stands in for the platform's always-present desktop: SDL video is opened on first need and
// closed when its last holder goes. Does not enumerate monitors or follow display changes.
#include "display.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace user32 {
namespace {

// SDL drivers that run without showing anything; SDL falls back to them when no display opens.
constexpr std::array<std::string_view, 3> headlessDrivers = {"offscreen", "dummy", "evdev"};

std::string& failureReason()
{
    static std::string reason;
    return reason;
}

// Compares ASCII driver names regardless of case.
bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return SDL_tolower(static_cast<unsigned char>(x)) == SDL_tolower(static_cast<unsigned char>(y));
    });
}

// Tells whether the named SDL driver shows windows to a person.
bool isDisplayDriver(const char* name)
{
    return name && std::ranges::none_of(headlessDrivers,
                                        [name](std::string_view h) { return sameName(h, name); });
}

// Tells whether the user chose the driver through SDL_VIDEODRIVER; an empty value chooses none.
bool driverChosenByUser()
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    return chosen && *chosen;
}

}  // namespace

VideoLease VideoLease::open()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SDL_QUIT then means only "the process was told to quit", not "a window closed".
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failureReason() = SDL_GetError();
        return {};
    }
    VideoLease lease(true);
    if (!driverChosenByUser() && !lease.showsWindows()) {
        failureReason() = "no display available";
        return {};
    }
    failureReason().clear();
    return lease;
}

VideoLease::VideoLease(VideoLease&& other) noexcept : held_(std::exchange(other.held_, false)) {}

VideoLease& VideoLease::operator=(VideoLease&& other) noexcept
{
    if (this != &other) {
        release();
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

VideoLease::~VideoLease()
{
    release();
}

void VideoLease::release()
{
    if (std::exchange(held_, false))
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VideoLease::showsWindows() const
{
    return held_ && isDisplayDriver(SDL_GetCurrentVideoDriver());
}

const std::string& lastDisplayFailure()
{
    return failureReason();
}

}  // namespace user32
