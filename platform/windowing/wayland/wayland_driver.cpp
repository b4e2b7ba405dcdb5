/*
 * Serves the program's window calls from one connection, one input object and a map of windows by
 * id. Events from the input and the windows collect in events_ while the connection dispatches,
 * and takeEvents hands them on. Input names a wl_surface, which is matched to its window here
 * before the call is passed along; the program names an id. Windows and input use the connection,
 * so they are destroyed before it.
 */
#include "wayland_driver.h"

#include "dialog.h"
#include "wayland_backend.h"

#include <wayland-client.h>

#include <string>

namespace windowing {

using present::PresentBackend;
using present::PresentMode;

std::unique_ptr<Driver> connectWayland(Unavailable& failure)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(failure);
    if (!connection)
        return nullptr;
    return std::make_unique<WaylandDriver>(std::move(connection));
}

WaylandDriver::WaylandDriver(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection))
{
    // InputTarget is a private base, so the conversion has to be made here, inside the class;
    // make_unique could not make it.
    input_ = std::make_unique<WaylandInput>(*connection_, static_cast<InputTarget&>(*this));
    connection_->onOutputRemoved([this](wl_output* output) {
        for (const auto& [id, window] : windows_)
            window->forgetOutput(output);
    });
    connection_->onScaleChanged([this] {
        for (const auto& [id, window] : windows_)
            window->scaleChanged();
    });
}

WaylandDriver::~WaylandDriver()
{
    // Windows go first, while the input and the title font still exist. connection_ is the first
    // member and so is destroyed last, after the objects that were made on its display.
    windows_.clear();
    input_.reset();
}

// Makes a window, which cannot show pixels without shared memory or xdg-shell, nor a frame of
// ours without subsurfaces.
WindowId WaylandDriver::createWindow(const WindowRequest& request)
{
    if (!connection_->shm())
        leaveForUnshowableWindow("the compositor offers no shared-memory buffers (wl_shm)");
    if (!connection_->windowManager())
        leaveForUnshowableWindow("the compositor offers no windows (xdg_wm_base)");
    if (!connection_->subcompositor())
        leaveForUnshowableWindow("the compositor offers no subsurfaces for the title bar");
    // Ids count up from 1 and are not given out again after a window is destroyed. That leaves 0
    // free for windowOf to mean no window.
    const WindowId id = ++lastId_;
    // The font is passed as a function, so that its file is opened only when a window asks for it.
    windows_.emplace(id, std::make_unique<WaylandWindow>(
                             *connection_, [this] { return titleFont(); }, id, request,
                             [this](const WindowEvent& event) { queue(event); }));
    return id;
}

void WaylandDriver::destroyWindow(WindowId window)
{
    // The input drops the window while it still exists. Events already queued for it stay in
    // events_, so a handler can meet an id for which window() gives nullptr.
    input_->forget(window);
    windows_.erase(window);
}

void WaylandDriver::setWindowState(WindowId window, WindowState state)
{
    if (WaylandWindow* found = this->window(window)) {
        found->setState(state);
        connection_->leaveIfLost();
    }
}

ClientSize WaylandDriver::clientSize(WindowId window) const
{
    const WaylandWindow* found = this->window(window);
    return found ? found->size() : ClientSize{};
}

// Handles what has arrived, adds the held key's repeats that are due, and hands every queued
// event over. The handler may make or destroy windows, so it is handed a list of its own.
void WaylandDriver::takeEvents(const EventHandler& handle)
{
    // One time serves twice: as a deadline that has already passed, so that dispatching does not
    // wait, and as the moment up to which key repeats are due.
    const auto now = std::chrono::steady_clock::now();
    connection_->dispatchUntil(now);
    input_->queueRepeats(now);
    // An event queued by the handler lands in the other vector, where growing cannot disturb this
    // loop, and is handed over at the next call. The handler must not call takeEvents itself, as
    // that would swap the list being walked. Clearing keeps the storage, so the two vectors take
    // turns without new allocations.
    handing_.swap(events_);
    for (const WindowEvent& event : handing_)
        handle(event);
    handing_.clear();
}

void WaylandDriver::showMessageBox(std::string_view caption, std::string_view text, bool error,
                                   WindowId)
{
    showDialogMessageBox(caption, text, error);
}

std::unique_ptr<PresentBackend> WaylandDriver::makePresentBackend(WindowId window, PresentMode mode)
{
    const WaylandWindow* found = this->window(window);
    return found ? std::make_unique<WaylandBackend>(found->picture(), found->contents(), mode)
                 : nullptr;
}

WaylandWindow* WaylandDriver::window(WindowId window) const
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

WindowId WaylandDriver::windowOf(wl_surface* surface) const
{
    const WaylandWindow* found = windowWith(surface);
    return found ? found->id() : 0;
}

WaylandWindow* WaylandDriver::windowWith(wl_surface* surface) const
{
    for (const auto& [id, window] : windows_)
        if (window->owns(surface))
            return window.get();
    return nullptr;
}

const char* WaylandDriver::pointerMoved(wl_surface* surface, double x, double y)
{
    WaylandWindow* found = windowWith(surface);
    return found ? found->pointerMoved(surface, x, y) : nullptr;
}

void WaylandDriver::pointerButton(wl_surface* surface, std::uint32_t serial, std::uint32_t time,
                                  std::uint32_t button, bool pressed)
{
    // Neither surface nor position is passed on; the window hears of those through pointerMoved.
    if (WaylandWindow* found = windowWith(surface))
        found->pointerButton(serial, time, button, pressed);
}

void WaylandDriver::pointerLeft(wl_surface* surface)
{
    if (WaylandWindow* found = windowWith(surface))
        found->pointerLeft();
}

title_bar::TitleFont* WaylandDriver::titleFont()
{
    // The flag remembers the attempt and not its success: after a failure the font stays null and
    // the file is not tried for each new title.
    if (!titleFontTried_)
        titleFont_ = title_bar::TitleFont::open(title_bar::titleFontPath);
    titleFontTried_ = true;
    return titleFont_.get();
}

void WaylandDriver::keyboardEntered(WindowId window)
{
    if (WaylandWindow* found = this->window(window))
        found->activated();
}

}  // namespace windowing
