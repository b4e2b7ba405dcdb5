#include "wayland_window.h"

#include "configure_size.h"
#include "wayland_connection.h"

#include <libdecor.h>
#include <viewporter-client.h>
#include <wayland-client.h>

#include <cerrno>

namespace windowing {
namespace {

// How many round trips a newly shown window waits for its first configure: one answers the
// first commit; libdecor's plugin may need a second for its own objects.
constexpr int roundtripsForConfigure = 3;

// The window's state as a configure gives it.
WindowState configuredState(libdecor_configuration* configuration)
{
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    libdecor_configuration_get_window_state(configuration, &state);
    return (state & LIBDECOR_WINDOW_STATE_MAXIMIZED) ? WindowState::maximised : WindowState::normal;
}

// Whether a configure says the window is active (it has the keyboard, or would).
bool isActive(libdecor_configuration* configuration)
{
    libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
    return libdecor_configuration_get_window_state(configuration, &state) &&
           (state & LIBDECOR_WINDOW_STATE_ACTIVE);
}

}  // namespace

WaylandWindow::WaylandWindow(WaylandConnection& connection, libdecor* decorations, WindowId id,
                             const WindowRequest& request, EventHandler events)
    : connection_(connection), decorations_(decorations), id_(id), events_(std::move(events)),
      title_(request.title), resizable_(request.resizable),
      size_(configuredSize(request.size, request.size))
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
}

WaylandWindow::~WaylandWindow()
{
    contents_->close();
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
    if (state == WindowState::minimised && state_ != state) {
        libdecor_frame_set_minimized(frame_);
        changeState(state);
    } else if (state_ == WindowState::minimised && state != WindowState::minimised) {
        restore(state);  // the compositor shows it again when the person brings it back
    }
    if (state == WindowState::maximised && state_ != state)
        libdecor_frame_set_maximized(frame_);
    else if (state == WindowState::normal && state_ == WindowState::maximised)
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
    libdecor_frame_set_app_id(frame_, program_invocation_short_name);
    libdecor_frame_set_title(frame_, title_.c_str());
    if (!resizable_) {
        libdecor_frame_unset_capabilities(frame_, LIBDECOR_ACTION_RESIZE);
        libdecor_frame_set_min_content_size(frame_, size_.width, size_.height);
        libdecor_frame_set_max_content_size(frame_, size_.width, size_.height);
    }
    if (state == WindowState::maximised)
        libdecor_frame_set_maximized(frame_);
    state_ = state;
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
    configured_ = false;
    state_ = WindowState::hidden;
    connection_.flush();
}

void WaylandWindow::restore(WindowState state)
{
    contents_->lost();
    changeState(state);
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
        restore(WindowState::normal);
}

// Takes the size and state the compositor gives, tells libdecor, and commits, so that the
// compositor learns of the answer even while no frame is drawn.
void WaylandWindow::onConfigure(libdecor_configuration* configuration)
{
    std::optional<ClientSize> asked;
    if (ClientSize wanted; libdecor_configuration_get_content_size(configuration, frame_,
                                                                   &wanted.width, &wanted.height))
        asked = wanted;
    const ClientSize size = configuredSize(asked, size_);
    libdecor_state* state = libdecor_state_new(size.width, size.height);
    libdecor_frame_commit(frame_, state, configuration);
    libdecor_state_free(state);
    configured_ = true;
    if (size != size_) {
        size_ = size;
        contents_->lost();
        events_({.kind = WindowEvent::Kind::resized, .window = id_, .size = size});
    }
    const WindowState shown = configuredState(configuration);
    if (state_ == WindowState::minimised && isActive(configuration))
        restore(shown);
    else if (state_ != WindowState::minimised && shown != state_)
        changeState(shown);
    fitViewport();
    wl_surface_commit(surface_);
}

}  // namespace windowing
