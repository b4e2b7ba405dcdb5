// The X11 driver's side of the conversation with the window manager about one window, as the ICCCM
// and EWMH lay it out: the properties of a new window (class, names, process, machine, protocols,
// size and window-manager hints), its title, the requests to withdraw, map, iconify, maximise or
// activate it, the answer to a ping, and what the window manager says of its state (WM_STATE,
// _NET_WM_STATE). No other EWMH hints (window type, icons, startup notification), no session
// management.
#pragma once

#include "x11_connection.h"
#include "x11_hints.h"

#include <window_system.h>

#include <xcb/xcb.h>

#include <string_view>

namespace windowing {

// Sets the properties a new window carries before it is first mapped.
void describeToWindowManager(X11Connection& connection, xcb_window_t window,
                             const WindowRequest& request);
// Sets WM_NORMAL_HINTS: the request's size and, where given, its position, in device pixels.
void setSizeHints(X11Connection& connection, xcb_window_t window, const WindowRequest& request);
// Sets WM_NAME and _NET_WM_NAME.
void setTitle(X11Connection& connection, xcb_window_t window, std::string_view utf8);

// Maps a withdrawn window in the initial state: normal, iconic, or maximised (which is set in
// _NET_WM_STATE before the window manager sees it).
void mapWithdrawn(X11Connection& connection, xcb_window_t window, WindowState state);
// Unmaps the window and tells the window manager it is withdrawn.
void withdraw(X11Connection& connection, xcb_window_t window);
// Asks the window manager to iconify the window (WM_CHANGE_STATE).
void askToIconify(X11Connection& connection, xcb_window_t window);
// Asks the window manager to add or remove both maximised states (_NET_WM_STATE).
void askToMaximise(X11Connection& connection, xcb_window_t window, bool maximised);
// Maps an iconic window again and asks the window manager to bring it forward
// (_NET_ACTIVE_WINDOW), which restores it.
void askToDeiconify(X11Connection& connection, xcb_window_t window);

// Sends a window manager's _NET_WM_PING back to the root window, which answers it.
void answerPing(X11Connection& connection, const xcb_client_message_event_t& ping);

// What the window manager says of the window: WM_STATE's state (withdrawn where it set none), and
// whether _NET_WM_STATE has it maximised both ways.
IcccmState readIcccmState(X11Connection& connection, xcb_window_t window);
bool readMaximised(X11Connection& connection, xcb_window_t window);

}  // namespace windowing
