#include "wayland_window.h"

#include "configure_size.h"
#include "wayland_connection.h"

#include <libdecor.h>
#include <viewporter-client.h>
#include <wayland-client.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace windowing {
namespace {

// How many round trips a newly shown window waits for its first configure: libdecor makes the
// toplevel only once its own query of the compositor's globals is answered (the first), the
// compositor answers the toplevel's first commit (the second), and libdecor's plugin sets up its
// own surfaces before it hands the configure on (the third). On weston two are too few.
constexpr int roundtripsForConfigure = 3;

// The states in which the compositor, not the window, chooses the window's size.
constexpr libdecor_window_state sizedByCompositor = static_cast<libdecor_window_state>(
    LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_FULLSCREEN |
    LIBDECOR_WINDOW_STATE_TILED_LEFT | LIBDECOR_WINDOW_STATE_TILED_RIGHT |
    LIBDECOR_WINDOW_STATE_TILED_TOP | LIBDECOR_WINDOW_STATE_TILED_BOTTOM);

// The window's state as a configure gives it.
libdecor_window_state windowState(libdecor_configuration* configuration)
{
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &state);
    return state;
}

// The windows that are alive, for the title bar's minimise to find its window by its frame.
std::vector<WaylandWindow*>& liveWindows()
{
    static std::vector<WaylandWindow*> windows;
    return windows;
}

}  // namespace
}  // namespace windowing

// Stands in for libdecor's own function, which it calls on: libdecor 0.1 tells a frame's owner
// nothing when the title bar's minimise button minimises the window, and the plugin calls this
// through the dynamic linker, which finds the program's definition first (the build exports it).
extern "C" void libdecor_frame_set_minimized(libdecor_frame* frame)
{
    using SetMinimized = void (*)(libdecor_frame*);
    static const auto libdecors =
        reinterpret_cast<SetMinimized>(dlsym(RTLD_NEXT, "libdecor_frame_set_minimized"));
    libdecors(frame);
    windowing::WaylandWindow::frameMinimised(frame);
}

namespace windowing {

WaylandWindow::WaylandWindow(WaylandConnection& connection, libdecor* decorations, WindowId id,
                             const WindowRequest& request, EventHandler events)
    : connection_(connection), decorations_(decorations), id_(id), events_(std::move(events)),
      title_(request.title), resizable_(request.resizable),
      size_(configuredSizes(request.size, true, request.size).size), floatingSize_(size_)
{
    static constexpr wl_surface_listener listener = {
        .enter = [](void* data, wl_surface*,
                    wl_output* output) { static_cast<WaylandWindow*>(data)->output_ = output; },
        .leave = [](void* data, wl_surface*,
                    wl_output* output) { static_cast<WaylandWindow*>(data)->forgetOutput(output); },
    };
    surface_ = wl_compositor_create_surface(connection_.compositor());
    wl_surface_add_listener(surface_, &listener, this);
    if (connection_.viewporter())
        viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
    liveWindows().push_back(this);
}

WaylandWindow::~WaylandWindow()
{
    std::erase(liveWindows(), this);
    contents_->close();
    if (shownCallback_)
        wl_callback_destroy(shownCallback_);
    if (frame_)
        libdecor_frame_unref(frame_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    wl_surface_destroy(surface_);
    connection_.flush();
}

bool WaylandWindow::showing() const
{
    return frame_ && configured_ && state_ != WindowState::minimised;
}

void WaylandWindow::fitViewport()
{
    if (!viewport_ || viewportSize_ == size_)
        return;
    wp_viewport_set_destination(viewport_, size_.width, size_.height);
    viewportSize_ = size_;
}

void WaylandWindow::forgetOutput(wl_output* output)
{
    if (output_ == output)
        output_ = nullptr;
}

void WaylandWindow::setState(WindowState state)
{
    if (state == WindowState::hidden) {
        hide();
        return;
    }
    if (!frame_)
        show(state == WindowState::maximised ? state : WindowState::normal);
    // A minimised window stays so until the person brings it back: xdg-shell has no request
    // for that. Maximising or restoring it meanwhile takes effect when it shows again.
    if (state == WindowState::minimised && state_ != state)
        libdecor_frame_set_minimized(frame_);
    if (state == WindowState::maximised && configuredState_ != state)
        libdecor_frame_set_maximized(frame_);
    else if (state == WindowState::normal && configuredState_ == WindowState::maximised)
        libdecor_frame_unset_maximized(frame_);
    connection_.flush();
}

void WaylandWindow::show(WindowState state)
{
    static libdecor_frame_interface frameInterface = [] {
        libdecor_frame_interface callbacks{};
        callbacks.configure = [](libdecor_frame*, libdecor_configuration* configuration,
                                 void* data) {
            static_cast<WaylandWindow*>(data)->onConfigure(configuration);
        };
        callbacks.close = [](libdecor_frame*, void* data) {
            auto* self = static_cast<WaylandWindow*>(data);
            self->events_({.kind = WindowEvent::Kind::closeRequested, .window = self->id_});
        };
        callbacks.commit = [](libdecor_frame*, void* data) {
            wl_surface_commit(static_cast<WaylandWindow*>(data)->surface_);
        };
        callbacks.dismiss_popup = [](libdecor_frame*, const char*, void*) {};
        return callbacks;
    }();
    frame_ = libdecor_decorate(decorations_, surface_, &frameInterface, this);
    libdecor_frame_set_app_id(frame_, std::string(desktopEntryName).c_str());
    libdecor_frame_set_title(frame_, title_.c_str());
    if (!resizable_) {
        libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_set_min_content_size(frame_, size_.width, size_.height);
        libdecor_frame_set_max_content_size(frame_, size_.width, size_.height);
    }
    if (state == WindowState::maximised)
        libdecor_frame_set_maximized(frame_);
    state_ = state;
    configuredState_ = state;
    configured_ = false;
    contents_->lost();
    libdecor_frame_map(frame_);
    for (int i = 0; i < roundtripsForConfigure && !configured_; ++i)
        connection_.roundtrip();
}

void WaylandWindow::hide()
{
    if (!frame_)
        return;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    libdecor_frame_unref(frame_);
    frame_ = nullptr;
    if (shownCallback_)
        wl_callback_destroy(shownCallback_);
    shownCallback_ = nullptr;
    configured_ = false;
    state_ = WindowState::hidden;
    connection_.flush();
}

void WaylandWindow::frameMinimised(libdecor_frame* frame)
{
    for (WaylandWindow* window : liveWindows())
        if (window->frame_ == frame)
            window->minimised();
}

// Asks for a frame callback on a bare commit: the compositor sends it once it repaints the
// window, which it does not while the window is minimised.
void WaylandWindow::minimised()
{
    if (state_ == WindowState::minimised)
        return;
    changeState(WindowState::minimised);
    deactivatedSinceMinimised_ = false;
    static constexpr wl_callback_listener listener = {
        .done = [](void* data, wl_callback*,
                   std::uint32_t) { static_cast<WaylandWindow*>(data)->shownAgain(); },
    };
    shownCallback_ = wl_surface_frame(surface_);
    wl_callback_add_listener(shownCallback_, &listener, this);
    wl_surface_commit(surface_);
}

void WaylandWindow::shownAgain()
{
    if (shownCallback_)
        wl_callback_destroy(shownCallback_);
    shownCallback_ = nullptr;
    if (state_ != WindowState::minimised)
        return;
    contents_->lost();
    changeState(configuredState_);
}

void WaylandWindow::changeState(WindowState state)
{
    state_ = state;
    events_({.kind = WindowEvent::Kind::stateChanged, .window = id_, .state = state});
}

void WaylandWindow::setTitle(std::string_view utf8)
{
    title_ = utf8;
    if (frame_)
        libdecor_frame_set_title(frame_, title_.c_str());
}

void WaylandWindow::activated()
{
    if (state_ == WindowState::minimised)
        shownAgain();
}

// Takes the size and state the compositor gives, tells libdecor, and commits, so that the
// compositor learns of the answer even while no frame is drawn.
void WaylandWindow::onConfigure(libdecor_configuration* configuration)
{
    std::optional<ClientSize> asked;
    if (ClientSize wanted; libdecor_configuration_get_content_size(configuration, frame_,
                                                                   &wanted.width, &wanted.height))
        asked = wanted;
    const libdecor_window_state shown = windowState(configuration);
    const ConfiguredSizes sizes =
        configuredSizes(asked, !(shown & sizedByCompositor), floatingSize_);
    const ClientSize size = sizes.size;
    floatingSize_ = sizes.floating;
    libdecor_state* state = libdecor_state_new(size.width, size.height);
    libdecor_frame_commit(frame_, state, configuration);
    libdecor_state_free(state);
    configured_ = true;
    if (size != size_) {
        size_ = size;
        contents_->lost();
        events_({.kind = WindowEvent::Kind::resized, .window = id_, .size = size});
    }
    configuredState_ =
        (shown & LIBDECOR_WINDOW_STATE_MAXIMIZED) ? WindowState::maximised : WindowState::normal;
    if (state_ != WindowState::minimised) {
        if (configuredState_ != state_)
            changeState(configuredState_);
    } else if (!(shown & LIBDECOR_WINDOW_STATE_ACTIVE)) {
        deactivatedSinceMinimised_ = true;
    } else if (deactivatedSinceMinimised_) {
        shownAgain();  // activated again after it was minimised
    }
    fitViewport();
    wl_surface_commit(surface_);
}

}  // namespace windowing
