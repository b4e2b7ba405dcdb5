#include "headless_driver.h"

#include "display_scale.h"
#include "headless_backend.h"

#include <diagnostics.h>

#include <algorithm>

#include <cstdlib>
#include <utility>

namespace windowing {

using present::PresentBackend;
using present::PresentMode;

WindowId HeadlessDriver::createWindow(const WindowRequest& request)
{
    auto window = std::make_unique<HeadlessWindow>();
    window->info = {request.title, request.size, toDevice(request.size, scale_),
                    WindowState::hidden, request.resizable};
    window->restoredSize = window->info.deviceSize;
    windows_.emplace(++lastId_, std::move(window));
    return lastId_;
}

void HeadlessDriver::destroyWindow(WindowId window)
{
    if (HeadlessWindow* found = findWindow(window))
        found->contents->close();
    windows_.erase(window);
}

// Does what a window manager does when asked: a window shows at once; every other change comes back
// as an event of the new state, maximising with a resize to maximisedSize after it and restoring
// from it with a resize back to the size before. A window that shows after the change has lost its
// pixels. A window minimised or hidden while maximised keeps its maximised size.
void HeadlessDriver::setWindowState(WindowId id, WindowState state)
{
    using enum WindowState;
    HeadlessWindow* window = findWindow(id);
    if (!window || window->info.state == state)
        return;
    const WindowState was = std::exchange(window->info.state, state);
    if (state != hidden && !(was == hidden && state == normal))
        events_.push_back({.kind = WindowEvent::Kind::stateChanged, .window = id, .state = state});
    if (state == maximised) {
        window->restoredSize = window->info.deviceSize;
        resize(id, *window, headless::maximisedSize);
    }
    if (was == maximised && state == normal)
        resize(id, *window, window->restoredSize);
    if (state == normal || state == maximised)
        loseContents(*window);
}

// Gives the window a new client size in device pixels, and reports its size in the program's
// units when that changed.
void HeadlessDriver::resize(WindowId id, HeadlessWindow& window, ClientSize device)
{
    window.info.deviceSize = device;
    const ClientSize size = toUnits(device, scale_);
    if (window.info.size == size)
        return;
    window.info.size = size;
    events_.push_back({.kind = WindowEvent::Kind::resized, .window = id, .size = size});
}

ClientSize HeadlessDriver::clientSize(WindowId window) const
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? ClientSize{} : found->second->info.size;
}

void HeadlessDriver::takeEvents(const EventHandler& handle)
{
    // Events queued while these are handled (a window's state changed in reply) wait for the
    // next call.
    for (const WindowEvent& event : std::exchange(events_, {}))
        handle(event);
}

HeadlessWindow* HeadlessDriver::findWindow(WindowId window)
{
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second.get();
}

std::unique_ptr<PresentBackend> HeadlessDriver::makePresentBackend(WindowId window, PresentMode)
{
    const HeadlessWindow* found = findWindow(window);
    return found ? std::make_unique<HeadlessBackend>(*this, window, found->contents, sendsPixels_,
                                                     buffers_)
                 : nullptr;
}

void HeadlessDriver::inject(const WindowEvent& event)
{
    WindowEvent heard = event;
    if (event.kind == WindowEvent::Kind::resized)
        heard.size = toUnits(event.size, scale_);
    if (HeadlessWindow* window = findWindow(event.window)) {
        if (event.kind == WindowEvent::Kind::resized) {
            window->info.deviceSize = event.size;
            window->info.size = heard.size;
        }
        if (event.kind == WindowEvent::Kind::stateChanged)
            window->info.state = event.state;
        if (event.kind == WindowEvent::Kind::resized ||
            event.kind == WindowEvent::Kind::stateChanged)
            loseContents(*window);
    }
    events_.push_back(heard);
}

void HeadlessDriver::loseContents(HeadlessWindow& window)
{
    window.contents->lost();
    std::ranges::fill(window.shown.pixels, headless::lostPixel);
}

std::unique_ptr<Driver> connectHeadless(Unavailable&)
{
    return std::make_unique<HeadlessDriver>();
}

namespace headless {
namespace {

// The headless driver, which must be the one in use.
HeadlessDriver& headlessDriver()
{
    auto* headless = connect() ? dynamic_cast<HeadlessDriver*>(&driver()) : nullptr;
    if (!headless) {
        diagnostics::leave({"the window system in use is not the headless one"});
    }
    return *headless;
}

}  // namespace

void inject(const WindowEvent& event)
{
    headlessDriver().inject(event);
}

Frame lastFrame(WindowId window)
{
    const HeadlessWindow* found = headlessDriver().findWindow(window);
    return found ? found->shown : Frame{};
}

std::optional<WindowInfo> windowInfo(WindowId window)
{
    const HeadlessWindow* found = headlessDriver().findWindow(window);
    return found ? std::optional(found->info) : std::nullopt;
}

void expose(WindowId window)
{
    if (HeadlessWindow* found = headlessDriver().findWindow(window))
        HeadlessDriver::loseContents(*found);
}

void sendPixels(bool send)
{
    headlessDriver().sendPixels(send);
}

void rotateBuffers(int count)
{
    headlessDriver().rotateBuffers(count);
}

void overdraw(WindowId window, std::uint32_t pixel)
{
    if (HeadlessWindow* found = headlessDriver().findWindow(window))
        std::ranges::fill(found->shown.pixels, pixel);
}

}  // namespace headless
}  // namespace windowing
