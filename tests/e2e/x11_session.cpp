// The private X session: Xvfb reports its display number through -displayfd, openbox is ready once
// it has framed a probe window, windows are read back with XGetImage, and a person's actions are
// sent as XTest key events and as the requests and EWMH client messages that a pager would send.
// A ping is the window manager's _NET_WM_PING, whose answer comes back on the root window.
#include "x11_session.h"

#include "viewer_launch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Throws when Xlib returns a zero status, so a caller never takes the zeroed struct for real
// attributes.
XWindowAttributes attributesOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        throw std::runtime_error("the window is gone");
    return attributes;
}

}  // namespace

// `display_` is taken from `server_`'s connection, so `server_` has to be declared before it in
// the class: members are initialised in the order of declaration, not of this list.
Desktop::Desktop(const ScreenSetup& setup, const std::string& nestedIn, std::pair<int, int> size)
    : server_(size.first, size.second, setup, nestedIn), display_(server_.connection())
{
    startWindowManager();
}

Desktop::~Desktop()
{
    // The destructor's body runs before the members are destroyed, so openbox is stopped while
    // `server_` still exists.
    windowManager_->stop(2s);
}

void Desktop::startWindowManager()
{
    const FileDescriptor quiet = openNullDevice();
    // Each pair is a descriptor here and the one it becomes in the child, so openbox's standard
    // output and error both go to the null device.
    const std::vector<std::pair<int, int>> fds = {{quiet.get(), 1}, {quiet.get(), 2}};
    windowManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                       environmentWith({"DISPLAY=" + displayName()}), fds);
    const Window root = DefaultRootWindow(display_);
    if (!waitUntil([&] { return server_.hasProperty(root, "_NET_SUPPORTING_WM_CHECK"); }, 10s))
        throw std::runtime_error("openbox did not start on " + displayName());

    // openbox announces itself before it handles requests and may drop a window mapped meanwhile,
    // which then never shows; it is ready once it has taken on a probe window (set its WM_STATE).
    const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    bool managed = false;
    // Up to 20 tries of 500 ms give openbox about 10 s. Mapping again is what makes the retry
    // work: for a window still unmapped it sends the window manager a new request, while for one
    // already mapped it does nothing.
    for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = waitUntil([&] { return server_.hasProperty(probe, "WM_STATE"); }, 500ms);
    }
    // Destroyed before the result is checked, so the probe is gone on the failing path too.
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    if (!managed)
        throw std::runtime_error("openbox does not manage windows on " + displayName());
}

Rect Desktop::clientRect(WindowId window) const
{
    const XWindowAttributes attributes = attributesOf(display_, window);
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes' x and y count from the parent, which is the frame once the window manager
    // has reparented the window, so the origin is translated to the root. With a frame at (100,
    // 50) and the client 1 right and 20 down inside it, this gives (101, 70).
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return Rect{x, y, attributes.width, attributes.height};
}

Rect Desktop::frameRect(WindowId window) const
{
    const XWindowAttributes attributes = attributesOf(display_, server_.outermost(window));
    return Rect{attributes.x, attributes.y, attributes.width, attributes.height};
}

void Desktop::pressKey(WindowId window, const char* keysymName, milliseconds hold) const
{
    // Key events sent through XTest name no window; the server delivers them to whichever has the
    // focus, so the focus must be settled first.
    focus(window);
    server_.pressKey(keysymName, hold);
}

void Desktop::pressChord(WindowId window, const std::vector<const char*>& keysymNames) const
{
    focus(window);
    server_.pressChord(keysymNames);
}

// Activation is only a request to the window manager, so the server is polled until it names
// exactly this window as the focus; after 2 s without that it throws.
void Desktop::focus(WindowId window) const
{
    activate(window);
    const bool focused = waitUntil(
        [&] {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display_, &focus, &revert);
            return focus == window;
        },
        2s);
    if (!focused)
        throw std::runtime_error("the window did not get the keyboard focus");
}

// The size is the client area's, without the frame. The sync only ensures that the server has the
// request; the window manager may apply it later or differently, so a caller that needs the new
// size waits for it.
void Desktop::resize(WindowId window, int width, int height) const
{
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

void Desktop::minimise(WindowId window) const
{
    XIconifyWindow(display_, window, DefaultScreen(display_));
    XSync(display_, False);
}

void Desktop::maximise(WindowId window) const
{
    // Both directions travel in one message, so the window manager can apply them as a single
    // change.
    addState(window, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
}

void Desktop::fullscreen(WindowId window) const
{
    addState(window, "_NET_WM_STATE_FULLSCREEN");
}

void Desktop::addState(WindowId window, const char* first, const char* second) const
{
    constexpr long add = 1;
    constexpr long fromPager = 2;
    const auto atom = [&](const char* name) {
        // A null name becomes 0, which in _NET_WM_STATE means that there is no second property to
        // change.
        return name ? static_cast<long>(XInternAtom(display_, name, False)) : 0L;
    };
    sendToRoot(window, "_NET_WM_STATE", {add, atom(first), atom(second), fromPager});
}

void Desktop::activate(WindowId window) const
{
    constexpr long fromPager = 2;  // EWMH source indication: a tool acting for the user
    // The last 0 says that the sender has no active window of its own.
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {fromPager, CurrentTime, 0});
}

Image Desktop::captureScreen(const Rect& area) const
{
    // Reading the root takes `area` in screen coordinates and gets what is visible there,
    // whichever windows it belongs to.
    std::optional<Image> image = server_.capture(DefaultRootWindow(display_), area);
    if (!image)
        throw std::runtime_error("the screen cannot be read");
    return *image;
}

Patch::~Patch()
{
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

Patch Desktop::showPatch(const Rect& where, unsigned long colour, bool beneath) const
{
    XSetWindowAttributes attributes{};
    // The window manager leaves such a window alone, so it gets no frame and stays exactly at
    // `where`.
    attributes.override_redirect = True;
    attributes.background_pixel = colour;  // the 24-bit TrueColor visual takes 0xRRGGBB as it is
    const Window patch = XCreateWindow(
        display_, DefaultRootWindow(display_), where.x, where.y, static_cast<unsigned>(where.width),
        static_cast<unsigned>(where.height), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display_, patch);
    // A new window starts on top of its siblings, so only the patch meant to lie beneath needs
    // moving.
    if (beneath)
        XLowerWindow(display_, patch);
    XSync(display_, False);
    return Patch(display_, patch);
}

void Desktop::close(WindowId window) const
{
    constexpr long fromPager = 2;
    // Here the time comes before the source indication, the reverse of _NET_ACTIVE_WINDOW.
    sendToRoot(window, "_NET_CLOSE_WINDOW", {CurrentTime, fromPager});
}

void Desktop::destroy(WindowId window) const
{
    // The server removes the window outright; unlike `close`, this gives neither the window
    // manager nor the program a say.
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

bool Desktop::answersPing(WindowId window, milliseconds timeout) const
{
    // The program answers by sending the message on to the root window, where this connection
    // listens for it.
    const Window root = DefaultRootWindow(display_);
    // Selected before the ping is sent, or a quick answer could be missed.
    XSelectInput(display_, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    // A number of its own for each ping keeps a late answer from counting: if ping 1 times out and
    // is answered during ping 2, its number 1 does not match and it is dropped.
    const long number = ++pings_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = number;
    event.xclient.data.l[2] = static_cast<long>(window);
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
    return waitUntil(
        [&] {
            XEvent answer{};
            // Takes only client messages on the root out of the queue and leaves other events
            // there; those that do not match are discarded.
            while (XCheckTypedWindowEvent(display_, root, ClientMessage, &answer)) {
                const XClientMessageEvent& m = answer.xclient;
                if (m.message_type == protocols && m.data.l[0] == static_cast<long>(ping) &&
                    m.data.l[1] == number)
                    return true;
            }
            return false;
        },
        timeout);
}

void Desktop::sendToRoot(WindowId window, const char* messageType,
                         const std::vector<long>& data) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, messageType, False);
    event.xclient.format = 32;
    // The event has room for five longs, so `data` may hold no more; unused ones stay zero from
    // the initialisation above.
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

Viewer::Viewer(const Desktop& desktop, const std::string& binary,
               const std::vector<std::string>& environment,
               const std::vector<std::pair<int, int>>& fds)
{
    std::vector<std::string> set = environment;
    for (const std::string& setting :
         {"DISPLAY=" + desktop.viewerDisplayName(), std::string("CONEVIEW_WINDOW_SYSTEM=x11")}) {
        // The name keeps its '=', so that only the very same variable counts as set. If the caller
        // passes "DISPLAY=:5", the default DISPLAY is not added and the caller's value stands.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        if (std::ranges::none_of(set, [&](const std::string& s) { return s.starts_with(name); }))
            set.push_back(setting);
    }
    process_ = launchViewer(
        binary, environmentWith(set, {"WAYLAND_DISPLAY"}), fds, [&](std::string& seen) {
            const std::optional<WindowId> window = desktop.findWindow(title);
            const std::optional<Image> image = window ? desktop.capture(*window) : std::nullopt;
            // Written at each call, so on success it holds the very window in which lit pixels
            // were found, and 0 whenever none is found.
            window_ = window.value_or(0);
            if (window)
                seen = image ? "a window with nothing lit" : "a window that cannot be read";
            return image && countColours(*image).lit() > 0;
        });
}

}  // namespace e2e
