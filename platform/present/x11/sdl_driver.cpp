// The X11 driver, on SDL 2 for its windows, events and keys until a driver on xcb replaces it: the
// only code of the program that includes SDL. SDL is told to use X11 alone, to leave signals to
// us, and to keep a window-surface (not OpenGL) framebuffer; frames go out on an xcb connection of
// our own beside SDL's (x11_backend, x11_image_backend). SDL's keycodes are turned into xkb
// keysyms here, so that the window layer knows keys one way on every window system.
#include "driver.h"
#include "x11_backend.h"
#include "x11_image_backend.h"
#include "x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <utility>

namespace present {
namespace {

// SDL's keycodes of the keys that type no character, and their keysyms. A key that types a
// printable ASCII character has that character as both its SDL keycode and its keysym.
constexpr std::array<std::pair<SDL_Keycode, std::uint32_t>, 37> keysymsOfSdlKeys = {{
    {SDLK_ESCAPE, XKB_KEY_Escape},
    {SDLK_BACKSPACE, XKB_KEY_BackSpace},
    {SDLK_TAB, XKB_KEY_Tab},
    {SDLK_RETURN, XKB_KEY_Return},
    {SDLK_LSHIFT, XKB_KEY_Shift_L},
    {SDLK_RSHIFT, XKB_KEY_Shift_R},
    {SDLK_LCTRL, XKB_KEY_Control_L},
    {SDLK_RCTRL, XKB_KEY_Control_R},
    {SDLK_LALT, XKB_KEY_Alt_L},
    {SDLK_RALT, XKB_KEY_Alt_R},
    {SDLK_INSERT, XKB_KEY_Insert},
    {SDLK_DELETE, XKB_KEY_Delete},
    {SDLK_HOME, XKB_KEY_Home},
    {SDLK_END, XKB_KEY_End},
    {SDLK_PAGEUP, XKB_KEY_Prior},
    {SDLK_PAGEDOWN, XKB_KEY_Next},
    {SDLK_LEFT, XKB_KEY_Left},
    {SDLK_RIGHT, XKB_KEY_Right},
    {SDLK_UP, XKB_KEY_Up},
    {SDLK_DOWN, XKB_KEY_Down},
    {SDLK_F1, XKB_KEY_F1},
    {SDLK_F2, XKB_KEY_F2},
    {SDLK_F3, XKB_KEY_F3},
    {SDLK_F4, XKB_KEY_F4},
    {SDLK_F5, XKB_KEY_F5},
    {SDLK_F6, XKB_KEY_F6},
    {SDLK_F7, XKB_KEY_F7},
    {SDLK_F8, XKB_KEY_F8},
    {SDLK_F9, XKB_KEY_F9},
    {SDLK_F10, XKB_KEY_F10},
    {SDLK_F11, XKB_KEY_F11},
    {SDLK_F12, XKB_KEY_F12},
    {SDLK_CAPSLOCK, XKB_KEY_Caps_Lock},
    {SDLK_LGUI, XKB_KEY_Super_L},
    {SDLK_RGUI, XKB_KEY_Super_R},
    {SDLK_MENU, XKB_KEY_Menu},
    {SDLK_PAUSE, XKB_KEY_Pause},
}};

// The keysym of an SDL keycode; 0 (no symbol) for a key that has none here.
std::uint32_t keysymOf(SDL_Keycode keycode)
{
    if (keycode >= 0x20 && keycode <= 0x7E)
        return static_cast<std::uint32_t>(keycode);
    const auto found =
        std::ranges::find(keysymsOfSdlKeys, keycode, &std::pair<SDL_Keycode, std::uint32_t>::first);
    return found == keysymsOfSdlKeys.end() ? 0 : found->second;
}

// Ends the process when the X server goes away under SDL. Xlib's own handler calls exit(), whose
// clean-up (SDL's and ours) talks to the lost display again and can hang.
[[noreturn]] int onDisplayLost(Display*)
{
    leaveForLostDisplay("the X display");
}

struct SdlWindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};

// A window: SDL's, the X window behind it as presentation sees it until a backend takes it, and
// whether it is minimised (SDL's own flag lags behind what the program asked).
struct SdlWindow : DriverWindow {
    std::unique_ptr<SDL_Window, SdlWindowDeleter> sdl;
    std::optional<X11Window> target;
    bool minimised = false;
};

class SdlX11Driver final : public Driver {
public:
    ~SdlX11Driver() override
    {
        windows_.clear();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    std::string_view name() const override { return "X11"; }

    WindowId createWindow(const WindowSpec& spec) override;
    void destroyWindow(WindowId window) override { windows_.erase(window); }
    void setWindowState(WindowId window, WindowState state) override;
    void setWindowTitle(WindowId window, std::string_view utf8) override;
    ClientSize clientSize(WindowId window) const override;
    void takeEvents(const std::function<void(const WindowEvent&)>& handle) override;
    void showMessageBox(std::string_view caption, std::string_view text, bool error,
                        WindowId owner) override;
    DriverWindow* findWindow(WindowId window) override { return find(window); }
    std::unique_ptr<PresentBackend> makePresentBackend(WindowId window, PresentMode mode) override;

private:
    SdlWindow* find(WindowId window)
    {
        const auto found = windows_.find(window);
        return found == windows_.end() ? nullptr : &found->second;
    }
    const SdlWindow* find(WindowId window) const
    {
        return const_cast<SdlX11Driver*>(this)->find(window);
    }
    // The client size where a frame drawn now would show.
    std::optional<Point> showingSize(WindowId window) const;
    void onWindowEvent(const SDL_WindowEvent& event,
                       const std::function<void(const WindowEvent&)>& handle);

    std::map<WindowId, SdlWindow> windows_;
};

// The X window behind an SDL window, and the name of its display.
std::pair<const char*, std::uint32_t> x11WindowOf(SDL_Window* window)
{
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return {nullptr, 0};
    return {XDisplayString(info.info.x11.display),
            static_cast<std::uint32_t>(info.info.x11.window)};
}

WindowId SdlX11Driver::createWindow(const WindowSpec& spec)
{
    const Uint32 flags = SDL_WINDOW_HIDDEN | (spec.resizable ? SDL_WINDOW_RESIZABLE : 0);
    const auto [x, y] = spec.position.value_or(
        std::pair{int{SDL_WINDOWPOS_UNDEFINED}, int{SDL_WINDOWPOS_UNDEFINED}});
    SDL_Window* sdl =
        SDL_CreateWindow(spec.title.c_str(), x, y, spec.size.width, spec.size.height, flags);
    if (!sdl)
        return 0;
    const WindowId id = SDL_GetWindowID(sdl);
    SdlWindow& window = windows_[id];
    window.sdl.reset(sdl);
    // A window that could show nothing ends the program before its first frame.
    const auto [display, x11] = x11WindowOf(sdl);
    std::string failure = "SDL gives no X11 window";
    window.target = x11 ? openX11Window(display, x11, failure) : std::nullopt;
    if (!window.target)
        leaveForUnshowableWindow(failure);
    return id;
}

void SdlX11Driver::setWindowState(WindowId id, WindowState state)
{
    SdlWindow* window = find(id);
    if (!window)
        return;
    SDL_Window* sdl = window->sdl.get();
    if (state == WindowState::hidden) {
        SDL_HideWindow(sdl);
        return;
    }
    SDL_ShowWindow(sdl);
    window->minimised = state == WindowState::minimised;
    if (state == WindowState::minimised)
        SDL_MinimizeWindow(sdl);
    else if (state == WindowState::maximised)
        SDL_MaximizeWindow(sdl);
    else if (SDL_GetWindowFlags(sdl) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED))
        SDL_RestoreWindow(sdl);
}

void SdlX11Driver::setWindowTitle(WindowId id, std::string_view utf8)
{
    if (SdlWindow* window = find(id))
        SDL_SetWindowTitle(window->sdl.get(), std::string(utf8).c_str());
}

ClientSize SdlX11Driver::clientSize(WindowId id) const
{
    ClientSize size;
    if (const SdlWindow* window = find(id))
        SDL_GetWindowSize(window->sdl.get(), &size.width, &size.height);
    return size;
}

std::optional<Point> SdlX11Driver::showingSize(WindowId id) const
{
    const SdlWindow* window = find(id);
    if (!window || window->minimised ||
        (SDL_GetWindowFlags(window->sdl.get()) & SDL_WINDOW_HIDDEN) != 0)
        return std::nullopt;
    Point size;
    SDL_GetWindowSizeInPixels(window->sdl.get(), &size.x, &size.y);
    if (size.x <= 0 || size.y <= 0)
        return std::nullopt;
    return size;
}

void SdlX11Driver::onWindowEvent(const SDL_WindowEvent& event,
                                 const std::function<void(const WindowEvent&)>& handle)
{
    SdlWindow* window = find(event.windowID);
    if (!window)
        return;
    const WindowId id = event.windowID;
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
        ++window->contentsSerial;  // the window system may have lost what the window showed
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        ++window->contentsSerial;
        handle(
            {.kind = WindowEvent::Kind::resized, .window = id, .size = {event.data1, event.data2}});
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window->minimised = true;
        handle({.kind = WindowEvent::Kind::stateChanged,
                .window = id,
                .state = WindowState::minimised});
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        ++window->contentsSerial;
        handle({.kind = WindowEvent::Kind::stateChanged,
                .window = id,
                .state = WindowState::maximised});
        break;
    case SDL_WINDOWEVENT_RESTORED:
        window->minimised = false;
        ++window->contentsSerial;
        handle(
            {.kind = WindowEvent::Kind::stateChanged, .window = id, .state = WindowState::normal});
        break;
    case SDL_WINDOWEVENT_CLOSE:
        handle({.kind = WindowEvent::Kind::closeRequested, .window = id});
        break;
    default:
        break;
    }
}

void SdlX11Driver::takeEvents(const std::function<void(const WindowEvent&)>& handle)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT) {
            onWindowEvent(event.window, handle);
        } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const std::uint32_t keysym = keysymOf(event.key.keysym.sym);
            if (keysym != 0 && find(event.key.windowID))
                handle({.kind = WindowEvent::Kind::key,
                        .window = event.key.windowID,
                        .key = {.keysym = keysym,
                                .pressed = event.key.state == SDL_PRESSED,
                                .repeated = event.key.repeat != 0,
                                .alt = (event.key.keysym.mod & KMOD_ALT) != 0,
                                .shift = (event.key.keysym.mod & KMOD_SHIFT) != 0}});
        }
    }
}

void SdlX11Driver::showMessageBox(std::string_view caption, std::string_view text, bool error,
                                  WindowId owner)
{
    const SdlWindow* window = find(owner);
    SDL_ShowSimpleMessageBox(error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION,
                             std::string(caption).c_str(), std::string(text).c_str(),
                             window ? window->sdl.get() : nullptr);
}

std::unique_ptr<PresentBackend> SdlX11Driver::makePresentBackend(WindowId id, PresentMode mode)
{
    SdlWindow& window = *find(id);
    if (!window.target) {  // a backend before this one took it
        const auto [display, x11] = x11WindowOf(window.sdl.get());
        std::string failure;
        window.target = openX11Window(display, x11, failure);
        if (!window.target)
            leaveForUnshowableWindow(failure);
    }
    X11Window target = std::move(*window.target);
    window.target.reset();
    ShowingSize showing = [this, id] { return showingSize(id); };
    if (takesMemoryFiles(target.connection.get()))
        return X11Backend::open(std::move(target), mode, std::move(showing));
    return std::make_unique<X11ImageBackend>(std::move(target), std::move(showing));
}

// Reads an environment variable; an empty value counts as unset.
bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

}  // namespace

std::unique_ptr<Driver> connectX11(std::string& failure)
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    // Desktops group a window with its menu entry by its WM_CLASS, which SDL takes from here.
    setenv("SDL_VIDEO_X11_WMCLASS", program_invocation_short_name, 0);
    // Characters come from the window layer's own table, so X's input-method compose tables are
    // never used: an empty one spares parsing the locale's (tens of milliseconds at start).
    const bool spareCompose = !isSet("XCOMPOSEFILE");
    if (spareCompose)
        setenv("XCOMPOSEFILE", "/dev/null", 1);
    if (!isSet("DISPLAY") || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        failure = isSet("DISPLAY") ? SDL_GetError() : "DISPLAY is not set";
        if (spareCompose)
            unsetenv("XCOMPOSEFILE");
        return nullptr;
    }
    XSetIOErrorHandler(onDisplayLost);
    return std::make_unique<SdlX11Driver>();
}

}  // namespace present
