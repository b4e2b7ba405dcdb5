/*
 * Runs one toplevel window: root_ carries a transparent cover over the window's whole extent, the
 * picture on it shows the program's frames, and a WaylandFrame is added where the compositor draws
 * no decoration. show() gives root_ its xdg role and hide() takes it away, while root_ and the
 * picture last as long as the window object. The compositor's size, states and decoration mode
 * gather in pending values until onConfigure applies them together, redraws the frame and commits.
 * Pointer events pass through pointer_, whose answers act() turns into requests, and a button that
 * changes its look has the frame updated and committed.
 */
#include "wayland_window.h"

#include "configure_size.h"
#include "wayland_connection.h"
#include "wayland_frame.h"

#include <fractional-scale-v1-client.h>
#include <linux/input-event-codes.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client.h>
#include <xdg-shell-client.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <tuple>

namespace windowing {

using present::ShmBufferPool;

namespace {

using title_bar::Action;
using title_bar::Part;

// How many round trips a newly shown window waits for its first configure: one answers the
// first commit; a compositor may send the decoration's mode in a second.
constexpr int roundtripsForConfigure = 3;

// The 32-bit values of a Wayland array.
std::span<const std::uint32_t> values(wl_array* array)
{
    // The array's size is in bytes: 12 of them are three values.
    return {static_cast<const std::uint32_t*>(array->data), array->size / sizeof(std::uint32_t)};
}

// The edge xdg_toplevel.resize names for each part of the frame that resizes, in the order of
// title_bar::Part from its top edge on.
constexpr std::array<std::uint32_t, 8> resizeEdges = {
    XDG_TOPLEVEL_RESIZE_EDGE_TOP,         XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM,
    XDG_TOPLEVEL_RESIZE_EDGE_LEFT,        XDG_TOPLEVEL_RESIZE_EDGE_RIGHT,
    XDG_TOPLEVEL_RESIZE_EDGE_TOP_LEFT,    XDG_TOPLEVEL_RESIZE_EDGE_TOP_RIGHT,
    XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_LEFT, XDG_TOPLEVEL_RESIZE_EDGE_BOTTOM_RIGHT,
};

std::uint32_t resizeEdge(Part part)
{
    // The distance from Part::top is the index: the top edge gives 0, and 1 is the bottom edge.
    // Parts that do not resize never reach the table, whose eight entries would not cover them.
    return title_bar::resizes(part)
               ? resizeEdges[static_cast<std::size_t>(part) - static_cast<std::size_t>(Part::top)]
               : std::uint32_t{XDG_TOPLEVEL_RESIZE_EDGE_NONE};
}

}  // namespace

// The requested size goes through configuredSizes as if a compositor had given it to a floating
// window. Only surfaces are made here; without an xdg role nothing shows until show().
WaylandWindow::WaylandWindow(WaylandConnection& connection, FontSource font, WindowId id,
                             const WindowRequest& request, EventHandler events)
    : connection_(connection), font_(std::move(font)), id_(id), events_(std::move(events)),
      title_(request.title), resizable_(request.resizable),
      size_(configuredSizes(request.size, true, request.size).size), floatingSize_(size_)
{
    static constexpr wl_surface_listener listener = {
        .enter =
            [](void* data, wl_surface*, wl_output* output) {
                static_cast<WaylandWindow*>(data)->enteredOutput(output);
            },
        .leave = [](void* data, wl_surface*,
                    wl_output* output) { static_cast<WaylandWindow*>(data)->forgetOutput(output); },
    };
    root_ = wl_compositor_create_surface(connection_.compositor());
    wl_surface_add_listener(root_, &listener, this);
    // The function holds `this` and the picture is shared, so the destructor closes the picture,
    // which drops the function.
    picture_ = std::make_shared<WaylandPicture>(connection_, root_, [this] {
        return WaylandPicture::Place{size_, showing(), output()};
    });
    if (connection_.viewporter())
        rootViewport_ = wp_viewporter_get_viewport(connection_.viewporter(), root_);
    // The two refer to each other: the pool is made on rootCompositor_, which can get the pool's
    // address only once there is a pool.
    rootCompositor_ = {.shm = connection_.shm(), .pool = nullptr, .alpha = true};
    rootBuffers_ = std::make_unique<ShmBufferPool<CompositorBuffers>>(rootCompositor_);
    rootCompositor_.pool = rootBuffers_.get();
    static constexpr wp_fractional_scale_v1_listener fractionalListener = {
        .preferred_scale =
            [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
                // A scale sent as 180 is 1.5, and 120 is 1.
                auto* self = static_cast<WaylandWindow*>(data);
                // In 120ths, as the protocol counts.
                self->preferredScale_ = scale / 120.0;
                self->scaleChanged();
            },
    };
    if (connection_.fractionalScaleManager()) {
        fractionalScale_ = wp_fractional_scale_manager_v1_get_fractional_scale(
            connection_.fractionalScaleManager(), root_);
        wp_fractional_scale_v1_add_listener(fractionalScale_, &fractionalListener, this);
    }
}

WaylandWindow::~WaylandWindow()
{
    // The contents are closed while the surfaces still exist. hide() then removes the frame and
    // the xdg role, which must go before root_: destroying a surface under a living role object is
    // a protocol error.
    contents_->close();
    hide();
    if (fractionalScale_)
        wp_fractional_scale_v1_destroy(fractionalScale_);
    picture_->close();
    if (rootViewport_)
        wp_viewport_destroy(rootViewport_);
    wl_surface_destroy(root_);
    rootBuffers_.reset();
    connection_.flush();
}

bool WaylandWindow::owns(wl_surface* surface) const
{
    // libwayland hands over null for a surface already destroyed on our side, and a closed
    // picture's surface is null too; without the first test the two would match.
    return surface && (surface == picture_->surface() || surface == root_ ||
                       (frame_ && frame_->bandOf(surface)));
}

bool WaylandWindow::showing() const
{
    // xdg-shell allows no buffer on the window before its first configure, so until then nothing
    // can show.
    return toplevel_ && hasConfigure_ && state_ != WindowState::minimised;
}

void WaylandWindow::enteredOutput(wl_output* output)
{
    // Removing it first keeps each output in the list once, with the one entered last at the end:
    // A, B becomes B, A when A is entered again.
    std::erase(outputs_, output);
    outputs_.push_back(output);
    scaleChanged();
}

void WaylandWindow::forgetOutput(wl_output* output)
{
    if (std::erase(outputs_, output) > 0)
        scaleChanged();
}

void WaylandWindow::scaleChanged()
{
    // The cover is transparent and sized in surface units, so without a frame nothing drawn by the
    // window itself depends on the scale.
    if (!frame_)
        return;
    updateFrame();
    commitFrame();
}

void WaylandWindow::setState(WindowState state)
{
    if (state == WindowState::hidden) {
        hide();
        return;
    }
    // A hidden window asked to be minimised is first shown as normal and then minimised below.
    if (!toplevel_)
        show(state == WindowState::maximised ? state : WindowState::normal);
    // A minimised window stays so until the person brings it back: xdg-shell has no request
    // for that. Maximising or restoring it meanwhile takes effect when it shows again.
    if (state == WindowState::minimised)
        minimise();
    // The comparison is with configuredState_ because state_ says only `minimised` while the
    // window is so. A maximised window that was minimised and is now asked to be normal still gets
    // its unset request.
    if (state == WindowState::maximised && configuredState_ != state)
        xdg_toplevel_set_maximized(toplevel_);
    else if (state == WindowState::normal && configuredState_ == WindowState::maximised)
        xdg_toplevel_unset_maximized(toplevel_);
    connection_.flush();
}

void WaylandWindow::show(WindowState state)
{
    static constexpr xdg_surface_listener surfaceListener = {
        .configure =
            [](void* data, xdg_surface*, std::uint32_t serial) {
                static_cast<WaylandWindow*>(data)->onConfigure(serial);
            },
    };
    static constexpr xdg_toplevel_listener toplevelListener = {
        .configure =
            [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
               wl_array* states) {
                static_cast<WaylandWindow*>(data)->onToplevelConfigure(width, height, states);
            },
        .close =
            [](void* data, xdg_toplevel*) {
                auto* self = static_cast<WaylandWindow*>(data);
                self->events_({.kind = WindowEvent::Kind::closeRequested, .window = self->id_});
            },
        .configure_bounds = [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
        .wm_capabilities =
            [](void* data, xdg_toplevel*, wl_array* capabilities) {
                static_cast<WaylandWindow*>(data)->onCapabilities(capabilities);
            },
    };
    static constexpr zxdg_toplevel_decoration_v1_listener decorationListener = {
        .configure =
            [](void* data, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
                static_cast<WaylandWindow*>(data)->pendingServerSide_ =
                    mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
            },
    };
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.windowManager(), root_);
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_app_id(toplevel_, std::string(desktopEntryName).c_str());
    xdg_toplevel_set_title(toplevel_, title_.c_str());
    // Left from an earlier showing this could be true. A compositor that never names a mode leaves
    // it false, and the window gets our frame.
    pendingServerSide_ = false;
    if (connection_.decorationManager()) {
        decoration_ = zxdg_decoration_manager_v1_get_toplevel_decoration(
            connection_.decorationManager(), toplevel_);
        zxdg_toplevel_decoration_v1_add_listener(decoration_, &decorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(decoration_,
                                             ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Asked before the first commit, so that the first configure can already bring the maximised
    // size.
    if (state == WindowState::maximised)
        xdg_toplevel_set_maximized(toplevel_);
    // Taken as granted for now: onConfigure reports a change of state only if the compositor
    // decides otherwise.
    state_ = state;
    configuredState_ = state;
    hasConfigure_ = false;
    contents_->lost();
    // A commit without a buffer asks for the first configure.
    wl_surface_commit(root_);
    // Each round trip dispatches events, so onConfigure can run inside it and end the loop early.
    // If none comes in three, the window goes on and showing() stays false until one does.
    for (int i = 0; i < roundtripsForConfigure && !hasConfigure_; ++i)
        connection_.roundtrip();
}

void WaylandWindow::hide()
{
    if (!toplevel_)
        return;
    // The frame goes next, so its hovered and pressed buttons must not be remembered.
    pointer_.left();
    frame_.reset();
    // The order is the protocol's: the decoration before its toplevel, the toplevel before its
    // xdg_surface.
    if (decoration_)
        zxdg_toplevel_decoration_v1_destroy(decoration_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    // A minimised window still waits for this callback; left alive it would call shownAgain() on a
    // window that is hidden or destroyed.
    if (shownCallback_)
        wl_callback_destroy(shownCallback_);
    shownCallback_ = nullptr;
    decoration_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    wl_surface_attach(picture_->surface(), nullptr, 0, 0);
    wl_surface_commit(picture_->surface());
    // Taking the buffer off also readies root_ for the next show(): making an xdg_surface on a
    // surface that has a buffer is a protocol error.
    wl_surface_attach(root_, nullptr, 0, 0);
    wl_surface_commit(root_);
    // Emptied so that the next cover() attaches a buffer even for the same extent.
    covered_ = {};
    picture_->unplace();
    hasConfigure_ = false;
    serverSide_ = false;
    // Set directly and not through changeState: neither hiding nor showing sends the program a
    // stateChanged event of its own.
    state_ = WindowState::hidden;
    connection_.flush();
}

// Asks for a frame callback on a bare commit: the compositor sends it once it repaints the
// window, which it does not while the window is minimised.
void WaylandWindow::minimise()
{
    if (!toplevel_ || state_ == WindowState::minimised)
        return;
    xdg_toplevel_set_minimized(toplevel_);
    // xdg-shell does not report that a window is minimised, so the state changes with the request.
    changeState(WindowState::minimised);
    // The window is often still active at this moment, so an active configure alone does not mean
    // it is back. Active, inactive, active brings shownAgain() at the third, once onConfigure has
    // seen the inactive one.
    deactivatedSinceMinimised_ = false;
    static constexpr wl_callback_listener listener = {
        .done = [](void* data, wl_callback*,
                   std::uint32_t) { static_cast<WaylandWindow*>(data)->shownAgain(); },
    };
    shownCallback_ = wl_surface_frame(picture_->surface());
    wl_callback_add_listener(shownCallback_, &listener, this);
    wl_surface_commit(picture_->surface());
}

void WaylandWindow::shownAgain()
{
    // The frame callback, activated() and onConfigure can each lead here. The first to come
    // destroys the callback and changes the state, so the others find nothing left to do.
    if (shownCallback_)
        wl_callback_destroy(shownCallback_);
    shownCallback_ = nullptr;
    if (state_ != WindowState::minimised)
        return;
    contents_->lost();
    // The compositor may have maximised or restored the window while it was minimised;
    // configuredState_ kept up with that.
    changeState(configuredState_);
}

void WaylandWindow::changeState(WindowState state)
{
    // Stored before the event goes out, so a handler that asks the window sees the new state.
    state_ = state;
    events_({.kind = WindowEvent::Kind::stateChanged, .window = id_, .state = state});
}

void WaylandWindow::toggleMaximised()
{
    // The compositor's last word decides the direction; state_ follows only with the configure
    // that answers the request.
    if (configured_.maximised)
        xdg_toplevel_unset_maximized(toplevel_);
    else
        xdg_toplevel_set_maximized(toplevel_);
}

void WaylandWindow::activated()
{
    if (state_ == WindowState::minimised)
        shownAgain();
}

void WaylandWindow::onToplevelConfigure(std::int32_t width, std::int32_t height, wl_array* states)
{
    // Each event gives the whole state, so a state it does not name is off.
    pending_ = {};
    // Zero for both leaves the size to us, and pending_.size stays unset. 800 by 0 still counts as
    // a size, with only the width given.
    if (width > 0 || height > 0)
        pending_.size = ClientSize{width, height};
    for (std::uint32_t state : values(states)) {
        switch (state) {
        case XDG_TOPLEVEL_STATE_MAXIMIZED:
            pending_.maximised = true;
            pending_.floating = false;
            break;
        case XDG_TOPLEVEL_STATE_FULLSCREEN:
            pending_.fullscreen = true;
            pending_.floating = false;
            break;
        // A tiled window is not floating but keeps our frame, unlike a fullscreen one.
        case XDG_TOPLEVEL_STATE_TILED_LEFT:
        case XDG_TOPLEVEL_STATE_TILED_RIGHT:
        case XDG_TOPLEVEL_STATE_TILED_TOP:
        case XDG_TOPLEVEL_STATE_TILED_BOTTOM:
            pending_.floating = false;
            break;
        case XDG_TOPLEVEL_STATE_ACTIVATED:
            pending_.active = true;
            break;
        default:
            break;
        }
    }
}

// The window manager says what it can do; what it leaves out, our frame offers no button for.
void WaylandWindow::onCapabilities(wl_array* capabilities)
{
    // The event lists everything the window manager can do, so what an earlier one allowed is
    // cleared first.
    canMinimise_ = canMaximise_ = canShowMenu_ = false;
    for (std::uint32_t capability : values(capabilities)) {
        canMinimise_ |= capability == XDG_TOPLEVEL_WM_CAPABILITIES_MINIMIZE;
        canMaximise_ |= capability == XDG_TOPLEVEL_WM_CAPABILITIES_MAXIMIZE;
        canShowMenu_ |= capability == XDG_TOPLEVEL_WM_CAPABILITIES_WINDOW_MENU;
    }
}

bool WaylandWindow::framed() const
{
    return !serverSide_ && !configured_.fullscreen;
}

// Takes the size, state and decoration mode the compositor gives, draws our frame where it is
// ours, and answers with a commit, so that the compositor learns of the answer even while no
// frame of the program's is drawn. The size the compositor gives is the window's geometry: with
// our title bar, the client area is the bar's height less. A fullscreen window has no title bar.
void WaylandWindow::onConfigure(std::uint32_t serial)
{
    serverSide_ = decoration_ && pendingServerSide_;
    // This event ends a group whose toplevel and decoration parts came before it, so nothing was
    // applied until now. configured_ and serverSide_ must both be set before framed() is asked
    // below.
    configured_ = pending_;
    std::optional<ClientSize> asked = pending_.size;
    // A height of 0 is the compositor leaving it open, so there is no bar to take off it.
    if (asked && framed() && asked->height > 0)
        asked = title_bar::clientUnderBar(*asked);
    const ConfiguredSizes sizes = configuredSizes(asked, configured_.floating, floatingSize_);
    const ClientSize size = sizes.size;
    floatingSize_ = sizes.floating;
    // Set before any event goes out, so a handler that draws does not find the window still
    // waiting for its first configure.
    hasConfigure_ = true;
    if (size != size_) {
        size_ = size;
        contents_->lost();
        events_({.kind = WindowEvent::Kind::resized, .window = id_, .size = size});
    }
    configuredState_ = configured_.maximised ? WindowState::maximised : WindowState::normal;
    // While minimised only configuredState_ follows the compositor, and the program hears of it
    // when the window shows again.
    if (state_ != WindowState::minimised) {
        if (configuredState_ != state_)
            changeState(configuredState_);
    } else if (!configured_.active) {
        deactivatedSinceMinimised_ = true;
    } else if (deactivatedSinceMinimised_) {
        shownAgain();  // activated again after it was minimised
    }
    // The frame is laid out first because the extent and the geometry below are read from its
    // layout and must fit the new size.
    updateFrame();
    const present::Rect extent = windowExtent();
    cover(extent);
    // In the window's surface, which begins at the extent's corner.
    const present::Rect geometry = windowGeometry();
    // With an extent from (-20, -50) and a geometry from (0, -30), the geometry starts at (20, 20)
    // in the surface.
    xdg_surface_set_window_geometry(xdgSurface_, geometry.x - extent.x, geometry.y - extent.y,
                                    geometry.width, geometry.height);
    // Equal limits keep the size fixed. They count the geometry, title bar included, which changes
    // when our frame comes or goes, so they are set at each configure.
    if (!resizable_) {
        xdg_toplevel_set_min_size(toplevel_, geometry.width, geometry.height);
        xdg_toplevel_set_max_size(toplevel_, geometry.width, geometry.height);
    }
    // The acknowledgement must come before root_'s commit, which is what ties the size and cover
    // set above to this configure.
    xdg_surface_ack_configure(xdgSurface_, serial);
    if (picture_->fitViewport(size_))
        wl_surface_commit(picture_->surface());
    // The last commit, because it also makes the bands' synchronised commits and the picture's new
    // position show.
    wl_surface_commit(root_);
}

// One transparent pixel that the viewport stretches over the extent does; without a viewport, a
// buffer of the extent's size. Each change attaches a buffer: weston 10 takes a new size or state
// of the window (and places a maximised one) only from a commit that attaches one.
void WaylandWindow::cover(const present::Rect& extent)
{
    if (extent == covered_)
        return;
    const int width = rootViewport_ ? 1 : extent.width;
    const int height = rootViewport_ ? 1 : extent.height;
    auto* buffer = rootBuffers_->acquire(width, height);
    if (!buffer)
        return;  // every buffer still the compositor's: covered at the next configure
    std::ranges::fill(buffer->pixels(), 0);
    // The picture belongs at the client area's corner, while root_ begins at the extent's: an
    // extent from (-20, -50) puts it at (20, 50). The test for an empty covered_ catches the first
    // time, when an extent at (0, 0) would look unchanged.
    if (covered_.empty() || extent.x != covered_.x || extent.y != covered_.y)
        wl_subsurface_set_position(picture_->subsurface(), -extent.x, -extent.y);
    wl_surface_attach(root_, buffer->handle(), 0, 0);
    // wl_surface has damage in buffer pixels only from version 4 on; before that it counts in
    // surface units, hence the extent and not the buffer's size.
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(root_)) >= 4)
        wl_surface_damage_buffer(root_, 0, 0, width, height);
    else
        wl_surface_damage(root_, 0, 0, extent.width, extent.height);
    rootBuffers_->submitted(*buffer);
    if (rootViewport_)
        wp_viewport_set_destination(rootViewport_, extent.width, extent.height);
    // Noted only once a buffer is attached, so a call that found none free is made good by a later
    // one. The caller still has to commit root_.
    covered_ = extent;
}

present::Rect WaylandWindow::windowExtent() const
{
    // Coordinates count from the client area's corner, so a frame's extent begins at negative
    // ones; without a frame it is the client area itself.
    return frame_ ? frame_->layout().extent() : present::Rect{0, 0, size_.width, size_.height};
}

present::Rect WaylandWindow::windowGeometry() const
{
    return frame_ ? frame_->layout().geometry() : present::Rect{0, 0, size_.width, size_.height};
}

void WaylandWindow::updateFrame()
{
    if (!framed() || !toplevel_) {
        // The buttons pointer_ remembers go with the frame.
        if (frame_)
            pointer_.left();
        frame_.reset();
        return;
    }
    if (!frame_)
        frame_ = std::make_unique<WaylandFrame>(connection_, root_, font_());
    frame_->update({.client = size_,
                    .scale = frameScale(),
                    .floating = configured_.floating,
                    .resizable = resizable_,
                    .canMinimise = canMinimise_,
                    .canMaximise = canMaximise_},
                   {.active = configured_.active,
                    .maximised = configured_.maximised,
                    .hovered = pointer_.hoveredButton(),
                    .pressed = pointer_.pressedButton()},
                   title_);
}

double WaylandWindow::frameScale() const
{
    if (preferredScale_ > 0)
        return preferredScale_;
    std::int32_t scale = 1;
    // Before the window has entered an output, the largest scale of those connected is taken: with
    // outputs at 1 and 2 the frame is drawn at 2.
    if (outputs_.empty()) {
        for (const auto& output : connection_.outputs())
            scale = std::max(scale, connection_.scaleOf(output->output));
    }
    // A window lying across several outputs is drawn for the one with the largest scale.
    for (wl_output* output : outputs_)
        scale = std::max(scale, connection_.scaleOf(output));
    return scale;
}

void WaylandWindow::commitFrame()
{
    // Before the first configure root_ may have no buffer; bands drawn by then show with
    // onConfigure's commit.
    if (hasConfigure_) {
        cover(windowExtent());
        wl_surface_commit(root_);
    }
    connection_.flush();
}

const char* WaylandWindow::pointerMoved(wl_surface* surface, double x, double y)
{
    Part part = Part::client;
    pointerX_ = x;
    pointerY_ = y;
    // On the picture x and y are client coordinates already; on a band they count from the band's
    // corner and are converted. root_ itself is neither and gives null.
    if (surface != picture_->surface()) {
        const std::optional<title_bar::Band> band = frame_ ? frame_->bandOf(surface) : std::nullopt;
        if (!band)
            return nullptr;
        std::tie(pointerX_, pointerY_) = title_bar::fromBand(frame_->layout(), *band, x, y);
        part = title_bar::hitTest(frame_->layout(), pointerX_, pointerY_);
    }
    // Remembered from before the move, because the frame is drawn again only if a button changes
    // its look; a move along the bare title bar commits nothing.
    const Part hovered = pointer_.hoveredButton();
    const Part pressed = pointer_.pressedButton();
    act(pointer_.moved(part, pointerX_, pointerY_));
    if (frame_ && (hovered != pointer_.hoveredButton() || pressed != pointer_.pressedButton())) {
        updateFrame();
        commitFrame();
    }
    return title_bar::cursorName(part);
}

void WaylandWindow::pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                                  bool pressed)
{
    const title_bar::PointerButton which = button == BTN_LEFT    ? title_bar::PointerButton::left
                                           : button == BTN_RIGHT ? title_bar::PointerButton::right
                                                                 : title_bar::PointerButton::other;
    // Move, resize and menu requests must name the press that led to them. A drag may ask only at
    // a later motion, so a release does not replace the serial.
    if (pressed)
        lastSerial_ = serial;
    const Part pressedBefore = pointer_.pressedButton();
    act(pressed ? pointer_.pressed(which, time) : pointer_.released(which));
    if (frame_ && pressedBefore != pointer_.pressedButton()) {
        updateFrame();
        commitFrame();
    }
}

void WaylandWindow::pointerLeft()
{
    const Part hovered = pointer_.hoveredButton();
    // Must come before updateFrame(), which reads the hovered button from pointer_.
    pointer_.left();
    if (frame_ && hovered != Part::none) {
        updateFrame();
        commitFrame();
    }
}

// Asks the compositor for what the pointer did on our frame.
void WaylandWindow::act(title_bar::PointerAction action)
{
    wl_seat* seat = connection_.bindSeat();
    if (!toplevel_ || !seat)
        return;
    switch (action.action) {
    case Action::none:
        break;
    case Action::move:
        xdg_toplevel_move(toplevel_, seat, lastSerial_);
        break;
    case Action::resize:
        xdg_toplevel_resize(toplevel_, seat, lastSerial_, resizeEdge(action.edge));
        break;
    case Action::windowMenu:
        // The menu's place counts from the window geometry's corner. With a title bar 30 high the
        // geometry begins at y = -30, so a pointer at -10 gives 20.
        if (canShowMenu_)
            xdg_toplevel_show_window_menu(
                toplevel_, seat, lastSerial_, static_cast<std::int32_t>(pointerX_),
                static_cast<std::int32_t>(pointerY_ - windowGeometry().y));
        break;
    case Action::minimise:
        minimise();
        break;
    case Action::toggleMaximise:
        // A window of fixed size is not maximised, even where the window manager could do it.
        if (canMaximise_ && resizable_)
            toggleMaximised();
        break;
    case Action::close:
        // The window stays open: the program gets the same event as for the compositor's own close
        // and decides.
        events_({.kind = WindowEvent::Kind::closeRequested, .window = id_});
        break;
    }
    // Requests wait in the connection's buffer until it is flushed.
    connection_.flush();
}

}  // namespace windowing
