/*
 * Finds a compositor, binds the globals it announces and moves events between its socket and the
 * driver's listeners. Opening takes two round trips: the first brings the registry's list, which
 * onGlobal turns into bound objects, the second what those objects tell of themselves. From then
 * on dispatchUntil is the only reader of the socket, and the round trips and dispatchAnswers go
 * through it. Listeners run inside these dispatch calls, on the caller's stack. flush and
 * dispatchUntil share sentSinceRead_, which spares dispatchAnswers a read when nothing was sent.
 */
#include "wayland_connection.h"

#include "driver.h"
#include <present/backend.h>

#include <diagnostics.h>

#include <fractional-scale-v1-client.h>
#include <poll.h>
#include <presentation-time-client.h>
#include <viewporter-client.h>
#include <wayland-client.h>
#include <xdg-decoration-unstable-v1-client.h>
#include <xdg-shell-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace windowing {

using present::millisecondsUntil;
using present::refreshPeriodAt;

namespace {

// The newest version of each interface that the driver uses: wl_compositor 4 has damage in
// buffer pixels, wl_seat 5 repeat rates and release requests, wl_output 2 the end of a round of
// its events.
constexpr std::uint32_t compositorVersion = 4;
constexpr std::uint32_t seatVersion = 5;
constexpr std::uint32_t outputVersion = 2;
// xdg_wm_base 5 tells the window manager's capabilities; 2 to 4 add tiled states, bounds and
// nothing we need.
constexpr std::uint32_t windowManagerVersion = 5;

// Binds a global at the lower of its version and `newest`.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t version, std::uint32_t newest)
{
    // Asking for more than the announced version is a protocol error that ends the connection, and
    // binding above `newest` could bring events our listeners have no slot for. A wl_compositor
    // announced at 6 is bound at 4, one announced at 3 stays at 3.
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(version, newest)));
}

}  // namespace

std::unique_ptr<WaylandConnection> WaylandConnection::open(Unavailable& failure)
{
    // libwayland complains on stderr when it cannot even name a socket: the caller tries X11 next.
    const char* named = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An inherited socket or an absolute WAYLAND_DISPLAY needs no runtime directory; a plain name
    // does. With XDG_RUNTIME_DIR unset, "wayland-1" stops here, while "/run/user/1000/wayland-1"
    // goes on to connect.
    if (!std::getenv("WAYLAND_SOCKET") && !(named && named[0] == '/') &&
        !(runtime && runtime[0] == '/')) {
        failure.why = "XDG_RUNTIME_DIR is not set, so no Wayland compositor can be found";
        return nullptr;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        failure.why = std::string("no Wayland compositor answers: ") + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, which rules out make_unique. From here the object owns the
    // display, so each failing return below also disconnects it.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    if (!connection->bindGlobals(Clock::now() + answerLimit)) {
        failure = {"the Wayland compositor at " + diagnostics::echo(named ? named : "wayland-0") +
                       " does not answer within " + std::to_string(answerLimit.count()) + " s",
                   true};
        return nullptr;
    }
    // This is the one global refused at opening. The others may stay null, and whoever needs one
    // has to test it, as createWindow does for shared memory and xdg_wm_base.
    if (!connection->compositor_) {
        failure = {"the Wayland compositor offers no wl_compositor", true};
        return nullptr;
    }
    return connection;
}

WaylandConnection::~WaylandConnection()
{
    // The proxies belong to this object and must go while the display still exists. The destroy
    // functions take no null, hence the test before each global that may not have been offered.
    for (const std::unique_ptr<Output>& output : outputs_)
        wl_output_destroy(output->output);
    if (decorationManager_)
        zxdg_decoration_manager_v1_destroy(decorationManager_);
    if (windowManager_)
        xdg_wm_base_destroy(windowManager_);
    if (subcompositor_)
        wl_subcompositor_destroy(subcompositor_);
    if (presentation_)
        wp_presentation_destroy(presentation_);
    if (fractionalScaleManager_)
        wp_fractional_scale_manager_v1_destroy(fractionalScaleManager_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    if (registry_)
        wl_registry_destroy(registry_);
    // This comes last: it closes the socket and frees the display that each proxy destroyed above
    // refers to.
    wl_display_disconnect(display_);
}

// Binds the globals; a second round trip brings what they tell of themselves (the outputs' modes,
// the presentation clock).
bool WaylandConnection::bindGlobals(Clock::time_point deadline)
{
    // libwayland keeps the address of a listener table and not a copy, so the tables here and
    // below are static and outlive the call.
    static constexpr wl_registry_listener listener = {
        .global = &WaylandConnection::onGlobal,
        .global_remove = &WaylandConnection::onGlobalRemoved,
    };
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Both round trips share one deadline, so a slow first leaves less time for the second, which
    // is skipped when the first fails.
    return answeredBy(deadline) && answeredBy(deadline);
}

bool WaylandConnection::answeredBy(Clock::time_point deadline)
{
    static constexpr wl_callback_listener listener = {
        .done = [](void* answered, wl_callback*, std::uint32_t) {
            *static_cast<bool*>(answered) = true;
        }};
    bool answered = false;
    wl_callback* sync = wl_display_sync(display_);
    wl_callback_add_listener(sync, &listener, &answered);
    // One dispatch may bring only other events, so it is repeated until the callback has set
    // `answered`, the time is up or a quit request makes dispatchUntil return false.
    while (!answered && Clock::now() < deadline && dispatchUntil(deadline)) {
    }
    // The callback holds the address of a local variable. Destroying it before returning keeps a
    // late answer from writing to a stack frame that is gone.
    wl_callback_destroy(sync);
    return answered;
}

void WaylandConnection::onGlobal(void* data, wl_registry* registry, std::uint32_t name,
                                 const char* interface, std::uint32_t version)
{
    static constexpr wp_presentation_listener presentationListener = {
        .clock_id = [](void* self, wp_presentation*, std::uint32_t clock) {
            // Until this event comes, in the second round trip, presentationClock_ keeps its
            // default of CLOCK_MONOTONIC.
            static_cast<WaylandConnection*>(self)->presentationClock_ =
                static_cast<clockid_t>(clock);
        }};
    static constexpr xdg_wm_base_listener windowManagerListener = {
        .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) {
            // A window manager may treat a client that leaves pings unanswered as hung. The pong
            // is only buffered here and goes out with the next flush, which dispatchUntil does
            // before it waits.
            xdg_wm_base_pong(base, serial);
        }};
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view kind = interface;
    // Comparing as string_view compares the text and not the pointers. The null test in each
    // branch keeps the first global of a kind and ignores later ones; outputs are the exception,
    // as each of them is added.
    if (kind == wl_compositor_interface.name && !self->compositor_)
        self->compositor_ = bind<wl_compositor>(registry, name, wl_compositor_interface, version,
                                                compositorVersion);
    else if (kind == wl_shm_interface.name && !self->shm_)
        self->shm_ = bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    else if (kind == wl_seat_interface.name && !self->seatName_) {
        // Only noted, not bound: the seat tells its capabilities right after binding, and
        // libwayland drops events dispatched to an object that has no listener yet.
        self->seatName_ = name;
        self->seatVersion_ = version;
    } else if (kind == wp_viewporter_interface.name && !self->viewporter_)
        self->viewporter_ =
            bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    else if (kind == wl_subcompositor_interface.name && !self->subcompositor_)
        self->subcompositor_ =
            bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, version, 1);
    else if (kind == xdg_wm_base_interface.name && !self->windowManager_) {
        self->windowManager_ =
            bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, windowManagerVersion);
        xdg_wm_base_add_listener(self->windowManager_, &windowManagerListener, self);
    } else if (kind == zxdg_decoration_manager_v1_interface.name && !self->decorationManager_)
        self->decorationManager_ = bind<zxdg_decoration_manager_v1>(
            registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    else if (kind == wp_fractional_scale_manager_v1_interface.name &&
             !self->fractionalScaleManager_)
        self->fractionalScaleManager_ = bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, version, 1);
    else if (kind == wl_output_interface.name)
        self->addOutput(name, version);
    else if (kind == wp_presentation_interface.name && !self->presentation_) {
        self->presentation_ =
            bind<wp_presentation>(registry, name, wp_presentation_interface, version, 1);
        wp_presentation_add_listener(self->presentation_, &presentationListener, self);
    }
}

wl_seat* WaylandConnection::bindSeat()
{
    // The seat is bound once, and later calls return the same object. The caller has to add its
    // listener before the next dispatch, or the first capabilities are lost.
    if (!seat_ && seatName_)
        seat_ = bind<wl_seat>(registry_, seatName_, wl_seat_interface, seatVersion_, seatVersion);
    return seat_;
}

void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version)
{
    static constexpr wl_output_listener listener = {
        .geometry = [](void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char*, const char*, std::int32_t) {},
        .mode =
            [](void* data, wl_output*, std::uint32_t flags, std::int32_t, std::int32_t,
               std::int32_t refresh) {
                // An output may list several modes, and only the one in use counts. The rate comes
                // in thousandths of a hertz, such as 59951.
                if (flags & WL_OUTPUT_MODE_CURRENT)
                    static_cast<Output*>(data)->refreshMilliHertz = refresh;
            },
        .done =
            [](void* data, wl_output*) {
                auto* output = static_cast<Output*>(data);
                // Scale events only store the value, and the end of the round reports it, at most
                // once. Going from 1 to 2, the scale event stores 2, this test finds 2 against 1
                // and calls the listener, then announcedScale becomes 2. During opening no
                // listener is set yet, so the first scales are recorded silently.
                if (output->scale != output->announcedScale && output->connection->scaleChanged_)
                    output->connection->scaleChanged_();
                output->announcedScale = output->scale;
            },
        .scale = [](void* data, wl_output*,
                    std::int32_t scale) { static_cast<Output*>(data)->scale = std::max(scale, 1); },
        .name = [](void*, wl_output*, const char*) {},
        .description = [](void*, wl_output*, const char*) {},
    };
    auto output = std::make_unique<Output>();
    output->name = name;
    output->connection = this;
    output->output = bind<wl_output>(registry_, name, wl_output_interface, version, outputVersion);
    wl_output_add_listener(output->output, &listener, output.get());
    outputs_.push_back(std::move(output));
}

void WaylandConnection::onGlobalRemoved(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // The registry gives only a name, which may belong to a global that is no output. Such a
    // removal changes nothing here, and the object bound to it stays.
    const auto gone = std::ranges::find(self->outputs_, name, &Output::name);
    if (gone == self->outputs_.end())
        return;
    if (self->outputRemoved_)
        self->outputRemoved_((*gone)->output);
    // The listener above still gets a valid pointer. The proxy goes before its Output is freed, as
    // its events write into that Output.
    wl_output_destroy((*gone)->output);
    self->outputs_.erase(gone);
}

std::int32_t WaylandConnection::scaleOf(wl_output* output) const
{
    for (const std::unique_ptr<Output>& known : outputs_)
        if (known->output == output)
            return known->scale;
    return 1;
}

WaylandConnection::Clock::duration WaylandConnection::refreshPeriod(const wl_output* output) const
{
    // With no output given, rates of 0, 60000 and 144000 leave 0 after the first, take 60000 from
    // the second and skip the third. With an output given, only its own rate is taken, even when
    // that is still 0.
    std::int32_t milliHertz = 0;
    for (const auto& known : outputs_)
        if (known->output == output || (!milliHertz && !output))
            milliHertz = known->refreshMilliHertz;
    // Dividing by 1000.0 keeps the fraction: 59951 becomes 59.951 Hz, where whole numbers would
    // give 59.
    return refreshPeriodAt(milliHertz > 0 ? std::optional(milliHertz / 1000.0) : std::nullopt);
}

bool WaylandConnection::dispatchUntil(Clock::time_point deadline)
{
    // libwayland refuses to prepare a read while events wait in the queue, so these are handled
    // first. Once it succeeds, each path has to end in either a read or a cancel.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0)
            leaveForLostDisplay("the Wayland compositor");
    }
    // A full socket buffer (EAGAIN) drains while we wait; any other error is a lost compositor.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(display_);
        leaveForLostDisplay("the Wayland compositor");
    }
    // A quit request ends the wait: its signal breaks the poll, or came before it. With no time
    // to wait, the socket is read at once: libwayland reads without blocking and counts an empty
    // socket as nothing read, so a poll would only cost a call more.
    const int timeout = quitPending() ? 0 : millisecondsUntil(deadline);
    pollfd socket{.fd = wl_display_get_fd(display_), .events = POLLIN, .revents = 0};
    // A hang-up also makes poll return more than 0, so the read below is what notices a lost
    // compositor. A timeout or an interrupting signal gives 0 or -1, and the prepared read is
    // cancelled.
    const bool ready = timeout == 0 || poll(&socket, 1, timeout) > 0;
    // Cleared before the events are handled, so that a flush made by one of their listeners sets
    // it again.
    sentSinceRead_ = false;
    if (ready) {
        if (wl_display_read_events(display_) < 0)
            leaveForLostDisplay("the Wayland compositor");
    } else {
        wl_display_cancel_read(display_);
    }
    if (wl_display_dispatch_pending(display_) < 0)
        leaveForLostDisplay("the Wayland compositor");
    // True does not mean that anything arrived: it is also the result when the time ran out.
    // Callers waiting for something test for it themselves and loop.
    return !quitPending();
}

void WaylandConnection::dispatchAnswers()
{
    if (sentSinceRead_) {
        dispatchUntil(Clock::now());
        return;
    }
    // Handles the queue without reading the socket, so no system call is made for a read that
    // could bring no answer.
    if (wl_display_dispatch_pending(display_) < 0)
        leaveForLostDisplay("the Wayland compositor");
}

void WaylandConnection::roundtrip()
{
    // answeredBy also returns false for a quit request, which must not be reported as a dead
    // compositor.
    if (!answeredBy(Clock::now() + answerLimit) && !quitPending())
        diagnostics::leave({"the Wayland compositor stopped answering (nothing within ",
                            std::to_string(answerLimit.count()), " s)"});
}

void WaylandConnection::flush()
{
    const int sent = wl_display_flush(display_);
    if (sent < 0 && errno != EAGAIN)
        leaveForLostDisplay("the Wayland compositor");
    // flush gives the bytes sent: 120 sets the flag, 0 leaves it as it was, and -1 with a full
    // buffer sets it too, since part may have gone out. An earlier true survives until the next
    // read.
    sentSinceRead_ = sentSinceRead_ || sent != 0;
}

void WaylandConnection::leaveIfLost() const
{
    // Asks only for the error libwayland has already recorded; it neither reads nor sends.
    if (wl_display_get_error(display_) != 0)
        leaveForLostDisplay("the Wayland compositor");
}

}  // namespace windowing
