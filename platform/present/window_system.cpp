#include <window_system.h>

#include "display.h"
#include "present_backend.h"
#include "randr_refresh.h"
#include "wayland_backend.h"
#include "window_contents.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace present {
namespace {

// SDL drivers that run without showing anything to anyone.
constexpr std::array<std::string_view, 3> headlessDrivers = {"offscreen", "dummy", "evdev"};

std::string& failureReason()
{
    static std::string reason;
    return reason;
}

// Reads an environment variable; an empty value counts as unset.
std::string_view environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Compares ASCII driver names regardless of case.
bool sameName(std::string_view a, std::string_view b)
{
    return std::ranges::equal(a, b, [](char x, char y) {
        return SDL_tolower(static_cast<unsigned char>(x)) ==
               SDL_tolower(static_cast<unsigned char>(y));
    });
}

// Tells whether the named SDL driver shows windows to a person.
bool isDisplayDriver(std::string_view name)
{
    return std::ranges::none_of(headlessDrivers,
                                [name](std::string_view h) { return sameName(h, name); });
}

// Tells whether a display driver can possibly connect. Wayland finds its socket through
// XDG_RUNTIME_DIR or an absolute WAYLAND_DISPLAY, and complains on stderr when it has neither.
bool canConnect(std::string_view driver)
{
    if (!sameName(driver, "wayland"))
        return true;
    return !environment("XDG_RUNTIME_DIR").empty() ||
           environment("WAYLAND_DISPLAY").starts_with('/');
}

// Ends the process when the X server goes away under it. Xlib's own handler calls exit(), whose
// clean-up (SDL's and ours) talks to the lost display again and can hang.
[[noreturn]] int onDisplayLost(Display*)
{
    leaveForLostDisplay("the X display");
}

// Makes the loss of an X display end the process cleanly, when SDL talks to X.
void watchForDisplayLoss()
{
    if (sameName(SDL_GetCurrentVideoDriver(), "x11"))
        XSetIOErrorHandler(onDisplayLost);
}

// Initialises SDL video with the driver SDL_VIDEODRIVER or the hint names. TranslateMessage types
// characters from its own table, so X's input-method compose tables are never used: on X11 an
// empty one spares parsing the locale's (tens of milliseconds at start). Elsewhere it is left
// alone, as xkbcommon would complain about the empty one on stderr: a driver that failed takes it
// back before the next is tried.
bool initialiseDriver(std::string_view driver)
{
    const bool spareCompose = sameName(driver, "x11") && environment("XCOMPOSEFILE").empty();
    if (spareCompose)
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    const bool initialised = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (spareCompose && !initialised)
        unsetenv("XCOMPOSEFILE");
    return initialised;
}

// SDL's drivers in the order they are tried: SDL 2's own, except that Wayland comes before X11.
// On a Wayland session X11 is Xwayland, whose clock need not follow the compositor's, so a frame
// sent through it may never be shown; as a Wayland client the viewer is paced by the compositor
// itself. SDL 3, GTK 4 and Qt 6 choose the same way.
std::vector<std::string_view> driversInOrder()
{
    std::vector<std::string_view> drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i)
        drivers.emplace_back(SDL_GetVideoDriver(i));
    std::stable_partition(drivers.begin(), drivers.end(),
                          [](std::string_view driver) { return sameName(driver, "wayland"); });
    return drivers;
}

// Opens SDL video with the first display driver that works, Wayland's where a compositor answers.
bool openDisplayDriver()
{
    for (const std::string_view driver : driversInOrder()) {
        if (!isDisplayDriver(driver) || !canConnect(driver))
            continue;
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, std::string(driver).c_str(),
                                SDL_HINT_OVERRIDE);
        if (initialiseDriver(driver))
            return true;
    }
    failureReason() = "no display available";
    return false;
}

// Opens SDL video with the driver SDL_VIDEODRIVER names.
bool openChosenDriver()
{
    if (initialiseDriver(environment("SDL_VIDEODRIVER")))
        return true;
    failureReason() = SDL_GetError();
    return false;
}

}  // namespace

VideoLease VideoLease::open()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // libdecor from the start: a compositor that answers the decoration request with "client
    // side" (cage) would otherwise leave SDL's window without a role, never shown.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_PREFER_LIBDECOR, "1");
    // SDL_QUIT then means only "the process was told to quit", not "a window closed".
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Desktops group a window with its menu entry by the X11 WM_CLASS or the Wayland app id; SDL
    // takes them from these variables. The program's name is the class, as a menu entry expects.
    setenv("SDL_VIDEO_X11_WMCLASS", program_invocation_short_name, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", program_invocation_short_name, 0);
    const bool opened =
        environment("SDL_VIDEODRIVER").empty() ? openDisplayDriver() : openChosenDriver();
    if (!opened)
        return {};
    watchForDisplayLoss();
    watchWindowContents();
    failureReason().clear();
    return VideoLease(true);
}

VideoLease::VideoLease(VideoLease&& other) noexcept : held_(std::exchange(other.held_, false)) {}

VideoLease::~VideoLease()
{
    if (held_)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

VideoLease VideoLease::join()
{
    return VideoLease(SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0);
}

bool VideoLease::showsWindows() const
{
    const char* driver = held_ ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && isDisplayDriver(driver);
}

bool usesWayland()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    return driver && sameName(driver, "wayland");
}

bool isShown(SDL_Window* window)
{
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_HIDDEN) == 0;
}

std::chrono::steady_clock::duration refreshPeriod(SDL_Window* window)
{
    constexpr double assumedRefreshHz = 60;
    std::optional<double> rate = randrRefreshRate(window);
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (!rate && display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
        mode.refresh_rate > 0)
        rate = mode.refresh_rate;
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / rate.value_or(assumedRefreshHz)));
}

// The window data that marks a minimised window.
constexpr const char* minimisedKey = "coneview-minimised";

void setMinimised(SDL_Window* window, bool minimised)
{
    SDL_SetWindowData(window, minimisedKey, minimised ? window : nullptr);
}

std::optional<Point> showingSize(SDL_Window* window)
{
    Point size{};
    SDL_GetWindowSizeInPixels(window, &size.x, &size.y);
    if (!isShown(window) || size.x <= 0 || size.y <= 0)
        return std::nullopt;
    return size;
}

bool isMinimised(SDL_Window* window)
{
    return SDL_GetWindowData(window, minimisedKey) != nullptr;
}

void leaveIfCannotShowPixels(SDL_Window* window)
{
    if (const std::string why = whyCannotShowPixels(window); !why.empty())
        leaveForUnshowableWindow(why);
}

void leaveIfConnectionLost(SDL_Window* window)
{
    if (waylandConnectionLost(window))
        leaveForLostDisplay("the Wayland compositor");
}

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

namespace {

// Writes one line of parts on stderr and ends the process with status 1 at once, with write()
// alone, which is safe wherever the failure is noticed: clean-up could hang on the window system.
[[noreturn]] void leaveWithLine(std::initializer_list<std::string_view> parts)
{
    for (const std::string_view part : parts) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, part.data(), part.size());
    }
    _exit(1);
}

// The window system's name as people know it: "X11", "Wayland", else SDL's name for its driver.
std::string_view windowSystemName()
{
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetCurrentVideoDriver() : nullptr;
    if (!driver)
        return "no window system";
    for (const std::string_view known : {"X11", "Wayland"})
        if (sameName(driver, known))
            return known;
    return driver;
}

}  // namespace

void leaveForLostDisplay(std::string_view what)
{
    leaveWithLine({program_invocation_short_name, ": the connection to ", what, " was lost\n"});
}

void leaveForUnshowableWindow(std::string_view why)
{
    leaveWithLine({program_invocation_short_name, ": a window cannot show pixels on ",
                   windowSystemName(), ": ", why, "\n"});
}

const std::string& lastDisplayFailure()
{
    return failureReason();
}

}  // namespace present
