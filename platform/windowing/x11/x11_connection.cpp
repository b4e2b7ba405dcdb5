#include "x11_connection.h"

#include "driver.h"
#include <present/backend.h>

#include <diagnostics.h>
#include <poll.h>
#include <sys/socket.h>
#include <xcb/present.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
// xcb's XKB header names a field `explicit`, a keyword of C++: it is renamed while included.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace windowing {

using present::millisecondsUntil;

namespace {

// The atoms' names, in the order of Atom.
constexpr std::array<std::string_view, static_cast<std::size_t>(Atom::count)> atomNames = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "UTF8_STRING",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_PING",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_ACTIVE_WINDOW",
};

// The extensions whose errors are named, in the order of XExtension.
const std::array<xcb_extension_t*, static_cast<std::size_t>(XExtension::count)> namedExtensions = {
    &xcb_shm_id, &xcb_present_id, &xcb_xfixes_id, &xcb_randr_id, &xcb_render_id, &xcb_xkb_id};

// The screen the connection's display name chose.
const xcb_screen_t* screenOf(xcb_connection_t* connection, int number)
{
    // Walks number steps along the setup's screen list: for 1, one step reaches the second screen.
    // A number past the end leaves rem at 0 and gives nullptr.
    auto screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; screen.rem && number > 0; --number)
        xcb_screen_next(&screen);
    return screen.rem ? screen.data : nullptr;
}

}  // namespace

std::shared_ptr<X11Connection> X11Connection::open(std::string& failure)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        failure = "DISPLAY is not set";
        return nullptr;
    }
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        failure = "cannot open the X display \"" + diagnostics::echo(display) + "\"";
        return nullptr;
    }
    std::shared_ptr<X11Connection> opened(new X11Connection(connection));
    opened->screen_ = screenOf(connection, screen);
    if (!opened->screen_) {
        failure = "the X display \"" + diagnostics::echo(display) + "\" has no such screen";
        return nullptr;
    }
    // All atoms, and the extensions the driver uses, in one round trip.
    for (xcb_extension_t* extension : namedExtensions)
        xcb_prefetch_extension_data(connection, extension);
    std::array<xcb_intern_atom_cookie_t, atomNames.size()> cookies{};
    for (std::size_t i = 0; i < atomNames.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(atomNames[i].size()),
                                     atomNames[i].data());
    for (std::size_t i = 0; i < atomNames.size(); ++i) {
        const Reply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        opened->atoms_[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    for (std::size_t i = 0; i < namedExtensions.size(); ++i)
        if (const auto* data = xcb_get_extension_data(connection, namedExtensions[i]);
            data && data->present)
            opened->extensions_[i] = {data->major_opcode, data->first_error};
    if (xcb_connection_has_error(connection)) {
        failure = "the X display \"" + diagnostics::echo(display) + "\" closed the connection";
        return nullptr;
    }
    return opened;
}

X11Connection::X11Connection(xcb_connection_t* connection) : connection_(connection)
{
    // Room for more events than a frame brings, so that even a burst of them allocates nothing.
    constexpr std::size_t eventsRoom = 64;
    queued_.reserve(eventsRoom);
    taking_.reserve(eventsRoom);
}

X11Connection::~X11Connection()
{
    xcb_disconnect(connection_);  // the server frees what we made on the connection
}

void X11Connection::claim(const void* owner, Claim claim)
{
    // Claims are tried in the order they were added. A claim must not add or remove claims while
    // it runs, because route() is iterating over this vector.
    claims_.emplace_back(owner, std::move(claim));
}

void X11Connection::unclaim(const void* owner)
{
    std::erase_if(claims_, [owner](const auto& entry) { return entry.first == owner; });
}

void X11Connection::read(std::optional<Clock::time_point> deadline)
{
    writtenAtRead_ = xcb_total_written(connection_);
    Reply<xcb_generic_event_t> event(xcb_poll_for_event(connection_));
    if (!event && deadline) {
        pollfd socket{.fd = xcb_get_file_descriptor(connection_), .events = POLLIN, .revents = 0};
        if (poll(&socket, 1, millisecondsUntil(*deadline)) > 0)
            event.reset(xcb_poll_for_event(connection_));
    }
    // The events after the first come from the same read of the socket.
    for (; event; event.reset(xcb_poll_for_queued_event(connection_)))
        route(std::move(event));
    if (xcb_connection_has_error(connection_))
        leaveForLostDisplay("the X display");
}

void X11Connection::readAnswers()
{
    if (xcb_total_written(connection_) != writtenAtRead_)
        return read();
    for (Reply<xcb_generic_event_t> event(xcb_poll_for_queued_event(connection_)); event;
         event.reset(xcb_poll_for_queued_event(connection_)))
        route(std::move(event));
}

void X11Connection::route(Reply<xcb_generic_event_t> event)
{
    // Set before the claims run, so that a claim asking handledThrough() sees this event's number.
    handledThrough_ = event->full_sequence;
    for (const auto& [owner, claim] : claims_)
        if (claim(*event))
            return;
    queued_.push_back(std::move(event));
}

bool X11Connection::takeQueued(const std::function<void(const xcb_generic_event_t&)>& handle)
{
    // What `handle` does may read the connection and queue more; those wait for the next call.
    std::swap(queued_, taking_);
    for (const Reply<xcb_generic_event_t>& event : taking_)
        handle(*event);
    const bool took = !taking_.empty();
    taking_.clear();
    return took;
}

bool X11Connection::waitForRoom()
{
    // Bounded, so that a signal that comes just before the poll is seen soon.
    constexpr int checkEvery = 100;  // milliseconds
    pollfd socket{
        .fd = xcb_get_file_descriptor(connection_), .events = POLLIN | POLLOUT, .revents = 0};
    for (;;) {
        const bool quitting = quitPending();
        if (poll(&socket, 1, quitting ? 0 : checkEvery) > 0) {
            if (socket.revents & ~POLLIN)
                return true;  // room, or an error the write reports
            read();           // the server's events, so that it never waits on us
        }
        if (quitting)
            return false;
    }
}

std::size_t X11Connection::roomPromised() const
{
    int buffer = 0;
    socklen_t length = sizeof buffer;
    constexpr std::size_t least = 4096;
    if (getsockopt(xcb_get_file_descriptor(connection_), SOL_SOCKET, SO_SNDBUF, &buffer, &length) !=
        0)
        return least;
    return std::max(least, static_cast<std::size_t>(buffer) / 4);
}

void X11Connection::flush()
{
    if (!waitForRoom())
        return;
    if (xcb_flush(connection_) <= 0 || xcb_connection_has_error(connection_))
        leaveForLostDisplay("the X display");
}

void X11Connection::answerError(const xcb_generic_error_t& error)
{
    const XError facts{error.error_code, error.major_code, error.minor_code};
    const std::string names = describeXError(extensions_, facts);
    switch (meaningOf(extensions_, facts)) {
    case XErrorMeaning::windowGone:
        leaveForUnshowableWindow("the window is gone (" + names + ")");
    case XErrorMeaning::refused:
        leaveForUnshowableWindow("the X server refused a request (" + names + ")");
    case XErrorMeaning::optional:
        noteOnce(names + ", in something the program goes on without");
        break;
    }
}

void X11Connection::noteOnce(const std::string& line)
{
    if (diagnostics::debugging() && said_.insert(line).second)
        diagnostics::say({"X11: ", line});
}

}  // namespace windowing
