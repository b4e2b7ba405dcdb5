// The one xcb connection of the X11 driver, which the driver's windows and every presentation
// backend share, and the routing of what arrives on it. Events come in one stream: each is offered
// first to the backends that claimed a kind (a backend claims its Present completions and idle
// pixmaps, its ShmCompletions and the errors of its own requests), and whatever none takes is
// queued for the driver, which takes it when the program next reads its window events. Whoever
// waits for the server (a backend waiting for a retrace) reads for everyone, so no event is lost
// and none is read twice. A lost connection ends the process, and so does an error that leaves a
// window nothing to show. No Xlib, no threads.
#pragma once

#include "x11_errors.h"

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace windowing {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// An xcb reply or event, freed as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atoms the driver uses beyond X's predefined ones, interned together at connection.
enum class Atom {
    WM_PROTOCOLS,
    WM_DELETE_WINDOW,
    WM_STATE,
    WM_CHANGE_STATE,
    UTF8_STRING,
    _NET_WM_NAME,
    _NET_WM_PID,
    _NET_WM_PING,
    _NET_WM_STATE,
    _NET_WM_STATE_MAXIMIZED_VERT,
    _NET_WM_STATE_MAXIMIZED_HORZ,
    _NET_ACTIVE_WINDOW,
    count,
};

class X11Connection {
public:
    using Clock = std::chrono::steady_clock;
    // Takes an event or error if it is the claimant's, telling whether it was.
    using Claim = std::function<bool(const xcb_generic_event_t&)>;

    // Connects to the display DISPLAY names; nullptr, with the reason in `failure`, when it
    // cannot.
    static std::shared_ptr<X11Connection> open(std::string& failure);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    xcb_connection_t* xcb() const { return connection_; }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_atom_t atom(Atom name) const { return atoms_[static_cast<std::size_t>(name)]; }

    // Offers each event that arrives to `claim` first, until unclaim() with the same owner.
    void claim(const void* owner, Claim claim);
    void unclaim(const void* owner);

    // Routes the events that have arrived, reading the socket once, or waiting for it until
    // `deadline` where one is given and nothing has arrived. Ends the process when the connection
    // is lost.
    void read(std::optional<Clock::time_point> deadline = std::nullopt);
    // The same where requests were written since the socket was last read; else routes only
    // what xcb has read already, as the answers to what was written have been read then (an
    // answer the server is still sending is read by the read after the next write).
    void readAnswers();
    // Hands the events queued for the driver to `handle`, oldest first, and forgets them;
    // whether there were any.
    bool takeQueued(const std::function<void(const xcb_generic_event_t&)>& handle);
    // Waits until the socket takes more bytes, reading what arrives meanwhile; false, at once,
    // where the process was asked to quit first. Once it has said so, a write of at most
    // roomPromised() bytes does not block, however slow the link to the server.
    bool waitForRoom();
    // The bytes a write may take once waitForRoom() said so: a quarter of the socket's buffer
    // (the kernel tells of room once a third of it is free, three quarters on a local socket).
    std::size_t roomPromised() const;
    // Sends what is buffered once the socket has room; ends the process when the connection is
    // lost. Where the process is asked to quit before there is room, it is left unsent: a
    // stalled link must not keep the process from ending.
    void flush();

    // The sequence number of the last request the server had handled when it sent what arrived
    // last: it has said all it will of the requests before that one.
    std::uint32_t handledThrough() const { return handledThrough_; }
    // Answers an error of a request of ours: ends the process with one line that names it where
    // it leaves a window nothing to show; else, with CONEVIEW_DEBUG=1, says it once on stderr.
    void answerError(const xcb_generic_error_t& error);
    // With CONEVIEW_DEBUG=1, says the line once on stderr, after the program's name; nothing
    // otherwise. For what the program goes on without.
    void noteOnce(const std::string& line);

    // Counts what may have put a window on a monitor of another rate: the screen's changes of
    // modes and monitors that RandR reported, and moves of windows. What was read of the monitor
    // under a window is read again after one.
    std::uint64_t placementChanges() const { return placementChanges_; }
    void placementChanged() { ++placementChanges_; }

private:
    explicit X11Connection(xcb_connection_t* connection);
    void route(Reply<xcb_generic_event_t> event);

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    std::array<xcb_atom_t, static_cast<std::size_t>(Atom::count)> atoms_{};
    std::vector<std::pair<const void*, Claim>> claims_;
    // The driver's events, and those being handed over; two vectors that trade places keep their
    // room, so that no frame allocates.
    std::vector<Reply<xcb_generic_event_t>> queued_;
    std::vector<Reply<xcb_generic_event_t>> taking_;
    std::uint64_t placementChanges_ = 0;
    std::uint32_t handledThrough_ = 0;
    std::uint64_t writtenAtRead_ = 0;  // the bytes xcb had written when the socket was last read
    XExtensionTable extensions_{};
    std::set<std::string> said_;  // the notes said already
};

}  // namespace windowing
