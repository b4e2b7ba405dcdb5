/*
 * Speaks with the window manager through properties on the window and client messages to the root
 * window. describeToWindowManager() writes what identifies the window, with its title and size
 * hints. A window not yet shown gets its starting state as properties, written by mapWithdrawn()
 * before it maps; once it is managed, the askTo functions request changes, which the window
 * manager may decline. The two read functions fetch the state the window manager has recorded and
 * wait for the server, while the others only queue requests and leave flushing to the caller.
 */
#include "x11_window_manager.h"

#include "driver.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>
#include <string>

namespace windowing {
namespace {

// Replaces a property with `count` items of `format` bits.
void setProperty(X11Connection& connection, xcb_window_t window, xcb_atom_t property,
                 xcb_atom_t type, std::uint8_t format, std::uint32_t count, const void* data)
{
    // The count is in items, not bytes, so 32-bit data has to be an array of 32-bit words.
    xcb_change_property(connection.xcb(), XCB_PROP_MODE_REPLACE, window, property, type, format,
                        count, data);
}

void setText(X11Connection& connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
             std::string_view text)
{
    // The length is passed explicitly and no terminator is added, so NULs inside the text, as in
    // WM_CLASS, are sent as they are.
    setProperty(connection, window, property, type, 8, static_cast<std::uint32_t>(text.size()),
                text.data());
}

// The maximised states, as _NET_WM_STATE lists them.
std::array<xcb_atom_t, 2> maximisedStates(const X11Connection& connection)
{
    return {connection.atom(Atom::_NET_WM_STATE_MAXIMIZED_VERT),
            connection.atom(Atom::_NET_WM_STATE_MAXIMIZED_HORZ)};
}

// Sends a client message about the window to the root window, where the window manager listens.
void sendToRoot(X11Connection& connection, xcb_window_t window, xcb_atom_t type,
                const std::array<std::uint32_t, 5>& data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::ranges::copy(data, message.data.data32);
    // With this mask the event reaches the clients that selected substructure events on the root,
    // which a window manager does. Sent with an empty mask, it would go to the client that created
    // the root window instead.
    xcb_send_event(connection.xcb(), 0, connection.screen().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// The source of a request in EWMH messages: a normal application.
constexpr std::uint32_t fromApplication = 1;

// The name of this machine, for WM_CLIENT_MACHINE.
std::string hostName()
{
    // gethostname() may cut a long name without ending it. It is told of one byte less than there
    // is, so the last byte stays zero and the text always ends.
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

}  // namespace

void describeToWindowManager(X11Connection& connection, xcb_window_t window,
                             const WindowRequest& request)
{
    // Instance and class, each ending in a NUL: desktops match the window to its menu entry.
    std::string windowClass;
    for (int i = 0; i < 2; ++i)
        windowClass.append(desktopEntryName).push_back('\0');
    setText(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, windowClass);
    setTitle(connection, window, request.title);
    const std::uint32_t pid = static_cast<std::uint32_t>(getpid());
    setProperty(connection, window, connection.atom(Atom::_NET_WM_PID), XCB_ATOM_CARDINAL, 32, 1,
                &pid);
    // The process id above identifies a process only together with the machine it runs on.
    setText(connection, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, hostName());
    // Listing WM_DELETE_WINDOW makes a close button send a message rather than cut the client off.
    // Listing _NET_WM_PING promises that pings are answered, which answerPing() does.
    const std::array<xcb_atom_t, 2> protocols = {connection.atom(Atom::WM_DELETE_WINDOW),
                                                 connection.atom(Atom::_NET_WM_PING)};
    setProperty(connection, window, connection.atom(Atom::WM_PROTOCOLS), XCB_ATOM_ATOM, 32,
                protocols.size(), protocols.data());
    setSizeHints(connection, window, request);
}

void setSizeHints(X11Connection& connection, xcb_window_t window, const WindowRequest& request)
{
    const auto sizeHints = normalHints(request);
    setProperty(connection, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                sizeHints.size(), sizeHints.data());
}

void setTitle(X11Connection& connection, xcb_window_t window, std::string_view utf8)
{
    // Older readers take the Latin-1 form, with '?' for what it cannot hold; EWMH window managers
    // prefer the UTF-8 one.
    setText(connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, latin1Of(utf8));
    setText(connection, window, connection.atom(Atom::_NET_WM_NAME),
            connection.atom(Atom::UTF8_STRING), utf8);
}

// A window manager reads these properties when the window asks to be mapped, so they are all
// written before the map request. The server handles one connection's requests in order, so no
// waiting is needed between them.
void mapWithdrawn(X11Connection& connection, xcb_window_t window, WindowState state)
{
    const auto hints =
        windowManagerHints(state == WindowState::minimised ? iconicState : normalState);
    setProperty(connection, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(),
                hints.data());
    const auto maximised = maximisedStates(connection);
    const xcb_atom_t states = connection.atom(Atom::_NET_WM_STATE);
    // The property is deleted otherwise, so that a maximised state left from an earlier showing
    // does not come back.
    if (state == WindowState::maximised)
        setProperty(connection, window, states, XCB_ATOM_ATOM, 32, maximised.size(),
                    maximised.data());
    else
        xcb_delete_property(connection.xcb(), window, states);
    xcb_map_window(connection.xcb(), window);
}

void withdraw(X11Connection& connection, xcb_window_t window)
{
    xcb_unmap_window(connection.xcb(), window);
    // The ICCCM's synthetic UnmapNotify tells the window manager even of an iconic window.
    xcb_unmap_notify_event_t unmapped{};
    unmapped.response_type = XCB_UNMAP_NOTIFY;
    // The ICCCM wants the root named as the event's window here. from_configure stays 0 from the
    // initialisation, as it also asks.
    unmapped.event = connection.screen().root;
    unmapped.window = window;
    xcb_send_event(connection.xcb(), 0, connection.screen().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&unmapped));
}

void askToIconify(X11Connection& connection, xcb_window_t window)
{
    sendToRoot(connection, window, connection.atom(Atom::WM_CHANGE_STATE),
               {iconicState, 0, 0, 0, 0});
}

// On a managed window the property belongs to the window manager, so the change is asked for by
// message. Both directions travel in one message and so change together.
void askToMaximise(X11Connection& connection, xcb_window_t window, bool maximised)
{
    constexpr std::uint32_t remove = 0;
    constexpr std::uint32_t add = 1;
    const auto states = maximisedStates(connection);
    sendToRoot(connection, window, connection.atom(Atom::_NET_WM_STATE),
               {maximised ? add : remove, states[0], states[1], fromApplication, 0});
}

void askToDeiconify(X11Connection& connection, xcb_window_t window)
{
    // Mapping an iconic window asks for its normal state; the message after it asks for activation
    // as well. Its words are the source, the time, and the requester's active window, 0 for none.
    xcb_map_window(connection.xcb(), window);
    sendToRoot(connection, window, connection.atom(Atom::_NET_ACTIVE_WINDOW),
               {fromApplication, XCB_CURRENT_TIME, 0, 0, 0});
}

void answerPing(X11Connection& connection, const xcb_client_message_event_t& ping)
{
    // The answer is the ping itself with only the window changed to the root, so the timestamp and
    // the pinged window in its data go back untouched.
    xcb_client_message_event_t answer = ping;
    answer.window = connection.screen().root;
    xcb_send_event(connection.xcb(), 0, connection.screen().root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&answer));
}

IcccmState readIcccmState(X11Connection& connection, xcb_window_t window)
{
    const xcb_atom_t wmState = connection.atom(Atom::WM_STATE);
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection.xcb(), xcb_get_property(connection.xcb(), 0, window, wmState, wmState, 0, 1),
        nullptr));
    // A missing property comes back with format 0, and one of another type with no value, so both
    // read as withdrawn. The length asked for, 1, is in 32-bit units, hence the 4 bytes.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return withdrawnState;
    std::uint32_t state = 0;
    std::memcpy(&state, xcb_get_property_value(reply.get()), sizeof state);
    return static_cast<IcccmState>(state);
}

bool readMaximised(X11Connection& connection, xcb_window_t window)
{
    constexpr std::uint32_t mostStates = 32;
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection.xcb(),
        xcb_get_property(connection.xcb(), 0, window, connection.atom(Atom::_NET_WM_STATE),
                         XCB_ATOM_ATOM, 0, mostStates),
        nullptr));
    if (!reply || reply->format != 32)
        return false;
    // The reply's length is in bytes: 12 bytes make 3 atoms.
    const std::span states(static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) /
                               sizeof(xcb_atom_t));
    // Both directions must be listed: a window stretched only vertically does not count as
    // maximised.
    return std::ranges::all_of(maximisedStates(connection), [&](xcb_atom_t wanted) {
        return std::ranges::find(states, wanted) != states.end();
    });
}

}  // namespace windowing
