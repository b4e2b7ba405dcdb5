#include "wayland_driver.h"

#include "dialog.h"
#include "wayland_backend.h"

#include <libdecor.h>
#include <wayland-client.h>

#include <string>

namespace windowing {
namespace {

// Why libdecor cannot make windows (a compositor without xdg-shell); empty while it can. libdecor
// says so through a context-wide callback without a data pointer, hence one per process.
std::string& decorationFailure()
{
    static std::string failure;
    return failure;
}

}  // namespace

std::unique_ptr<Driver> connectWayland(std::string& failure)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::open(failure);
    if (!connection)
        return nullptr;
    return std::make_unique<WaylandDriver>(std::move(connection));
}

WaylandDriver::WaylandDriver(std::unique_ptr<WaylandConnection> connection)
    : connection_(std::move(connection))
{
    static libdecor_interface decorationInterface = [] {
        libdecor_interface callbacks{};
        callbacks.error = [](libdecor*, libdecor_error, const char* message) {
            decorationFailure() = message;
        };
        return callbacks;
    }();
    decorations_ = libdecor_new(connection_->display(), &decorationInterface);
    input_ = std::make_unique<WaylandInput>(*connection_, static_cast<InputTarget&>(*this));
    connection_->onOutputRemoved([this](wl_output* output) {
        for (const auto& [id, window] : windows_)
            window->forgetOutput(output);
    });
}

WaylandDriver::~WaylandDriver()
{
    windows_.clear();
    input_.reset();
    if (decorations_)
        libdecor_unref(decorations_);
}

// Makes a window, which cannot show pixels without shared memory or libdecor's shell.
WindowId WaylandDriver::createWindow(const WindowRequest& request)
{
    if (!connection_->shm())
        leaveForUnshowableWindow("the compositor offers no shared-memory buffers (wl_shm)");
    if (!decorations_)
        leaveForUnshowableWindow("libdecor cannot be set up");
    const WindowId id = ++lastId_;
    windows_.emplace(
        id, std::make_unique<WaylandWindow>(*connection_, decorations_, id, request,
                                            [this](const WindowEvent& event) { queue(event); }));
    return id;
}

void WaylandDriver::destroyWindow(WindowId window)
{
    input_->forget(window);
    windows_.erase(window);
}

void WaylandDriver::setWindowState(WindowId window, WindowState state)
{
    if (WaylandWindow* found = this->window(window)) {
        found->setState(state);
        if (!decorationFailure().empty())
            leaveForUnshowableWindow(decorationFailure());
        connection_->leaveIfLost();
    }
}

void WaylandDriver::setWindowTitle(WindowId window, std::string_view utf8)
{
    if (WaylandWindow* found = this->window(window)) {
        found->setTitle(utf8);
        connection_->flush();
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
    const auto now = std::chrono::steady_clock::now();
    connection_->dispatchUntil(now);
    input_->queueRepeats(now);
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
    return found ? std::make_unique<WaylandBackend>(*this, window, found->contents(), mode)
                 : nullptr;
}

WaylandWindow* WaylandDriver::window(WindowId window) const
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::chrono::steady_clock::duration WaylandDriver::refreshPeriod(const WaylandWindow& window) const
{
    std::int32_t milliHertz = 0;
    for (const auto& output : connection_->outputs())
        if (output->output == window.output() || (!milliHertz && !window.output()))
            milliHertz = output->refreshMilliHertz;
    return refreshPeriodAt(milliHertz > 0 ? std::optional(milliHertz / 1000.0) : std::nullopt);
}

WindowId WaylandDriver::windowOf(wl_surface* surface) const
{
    for (const auto& [id, window] : windows_)
        if (window->surface() == surface)
            return id;
    return 0;
}

void WaylandDriver::keyboardEntered(WindowId window)
{
    if (WaylandWindow* found = this->window(window))
        found->activated();
}

}  // namespace windowing
