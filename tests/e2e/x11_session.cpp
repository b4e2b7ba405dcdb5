// The private X session: Xvfb reports its display number through -displayfd, openbox is ready once
// it has framed a probe window, windows are read back with XGetImage, and a person's actions are
// sent as XTest key events and as the requests and EWMH client messages that a pager would send.
// A ping is the window manager's _NET_WM_PING, whose answer comes back on the root window.
#include "x11_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Requests on a window that has just gone or is minimised fail; the callers see that in what they
// read back, so the errors themselves are dropped rather than ending the process.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Every X resource read with Xlib's allocation is given back through XFree.
struct XFreeDeleter {
    void operator()(void* p) const { XFree(p); }
};
template <typename T>
using XPointer = std::unique_ptr<T, XFreeDeleter>;

std::optional<std::string> utf8Property(Display* display, Window window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    const Atom property = XInternAtom(display, name, False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (XGetWindowProperty(display, window, property, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &raw) != Success)
        return std::nullopt;
    XPointer<unsigned char> value(raw);
    if (type != utf8 || format != 8)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.get()), count);
}

std::optional<std::string> titleOf(Display* display, Window window)
{
    if (auto name = utf8Property(display, window, "_NET_WM_NAME"))
        return name;
    char* raw = nullptr;
    if (!XFetchName(display, window, &raw) || raw == nullptr)
        return std::nullopt;
    XPointer<char> name(raw);
    return std::string(name.get());
}

// A window's place in the tree of windows.
struct TreeNode {
    Window root = 0;
    Window parent = 0;
    std::vector<Window> children;
};

// Nothing when the window has gone.
std::optional<TreeNode> nodeOf(Display* display, Window window)
{
    TreeNode node;
    Window* raw = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &node.root, &node.parent, &raw, &count))
        return std::nullopt;
    XPointer<Window> children(raw);
    node.children.assign(children.get(), children.get() + count);
    return node;
}

std::optional<Window> findTitled(Display* display, Window window, std::string_view title)
{
    if (titleOf(display, window) == title)
        return window;
    for (Window child : nodeOf(display, window).value_or(TreeNode{}).children) {
        if (auto found = findTitled(display, child, title))
            return found;
    }
    return std::nullopt;
}

bool hasProperty(Display* display, Window window, Atom property)
{
    int count = 0;
    XPointer<Atom> properties(XListProperties(display, window, &count));
    return std::find(properties.get(), properties.get() + count, property) !=
           properties.get() + count;
}

XWindowAttributes attributesOf(Display* display, Window window)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes))
        throw std::runtime_error("the window is gone");
    return attributes;
}

// Turns an image of a 24-bit true-colour window into 0xRRGGBB pixels.
Image toImage(XImage* image)
{
    if (image->red_mask != 0xFF0000 || image->green_mask != 0x00FF00 ||
        image->blue_mask != 0x0000FF)
        throw std::runtime_error("the screen is not 24-bit RGB");
    Image result{.width = image->width, .height = image->height, .pixels = {}};
    result.pixels.reserve(static_cast<size_t>(image->width) * image->height);
    for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x)
            result.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    return result;
}

}  // namespace

Desktop::Desktop()
{
    XSetErrorHandler(ignoreError);
    startServer();
    startWindowManager();
}

Desktop::~Desktop()
{
    windowManager_->stop(2s);
    if (display_ != nullptr)
        XCloseDisplay(display_);
    server_->stop(2s);
}

void Desktop::startServer()
{
    Pipe ready = makePipe();
    const FileDescriptor quiet = openNullDevice();
    const std::vector<std::string> command = {"Xvfb", "-displayfd",   "3",         "-screen",
                                              "0",    "1280x1024x24", "-nolisten", "tcp"};
    const std::vector<std::pair<int, int>> fds = {
        {ready.writeEnd.get(), 3}, {quiet.get(), 1}, {quiet.get(), 2}};
    server_ = std::make_unique<ChildProcess>(command, environmentWith({}), fds);
    ready.writeEnd.reset();
    std::string number = readUntil(ready.readEnd.get(), 10s, '\n');
    if (number.empty() || number.back() != '\n')
        throw std::runtime_error("Xvfb did not report a display number");
    number.pop_back();
    name_ = std::string(":").append(number);
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
        throw std::runtime_error("cannot connect to Xvfb on " + name_);
}

void Desktop::startWindowManager()
{
    const FileDescriptor quiet = openNullDevice();
    const std::vector<std::pair<int, int>> fds = {{quiet.get(), 1}, {quiet.get(), 2}};
    windowManager_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                       environmentWith({"DISPLAY=" + name_}), fds);
    const Window root = DefaultRootWindow(display_);
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    if (!waitUntil([&] { return hasProperty(display_, root, check); }, 10s))
        throw std::runtime_error("openbox did not start on " + name_);

    // openbox announces itself before it handles requests and may drop a window mapped meanwhile,
    // which then never shows; it is ready once it has taken on a probe window (set its WM_STATE).
    const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom state = XInternAtom(display_, "WM_STATE", False);
    bool managed = false;
    for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
        XMapWindow(display_, probe);
        XSync(display_, False);
        managed = waitUntil([&] { return hasProperty(display_, probe, state); }, 500ms);
    }
    XDestroyWindow(display_, probe);
    XSync(display_, False);
    if (!managed)
        throw std::runtime_error("openbox does not manage windows on " + name_);
}

std::optional<WindowId> Desktop::findWindow(std::string_view title) const
{
    return findTitled(display_, DefaultRootWindow(display_), title);
}

Rect Desktop::clientRect(WindowId window) const
{
    const XWindowAttributes attributes = attributesOf(display_, window);
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
    return Rect{x, y, attributes.width, attributes.height};
}

Rect Desktop::frameRect(WindowId window) const
{
    // The frame is the window's ancestor that is a child of the root window.
    Window frame = window;
    for (;;) {
        const std::optional<TreeNode> node = nodeOf(display_, frame);
        if (!node)
            throw std::runtime_error("the window is gone");
        if (node->parent == node->root)
            break;
        frame = node->parent;
    }
    const XWindowAttributes attributes = attributesOf(display_, frame);
    return Rect{attributes.x, attributes.y, attributes.width, attributes.height};
}

bool Desktop::isViewable(WindowId window) const
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

std::optional<Image> Desktop::capture(WindowId window) const
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    Image result = toImage(image);
    XDestroyImage(image);
    return result;
}

void Desktop::pressKey(WindowId window, const char* keysymName, milliseconds hold) const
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
    const KeyCode key = XKeysymToKeycode(display_, XStringToKeysym(keysymName));
    if (key == 0)
        throw std::runtime_error(std::string("no key for ") + keysymName);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(hold);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XSync(display_, False);
}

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

void Desktop::activate(WindowId window) const
{
    constexpr long fromPager = 2;  // EWMH source indication: a tool acting for the user
    sendToRoot(window, "_NET_ACTIVE_WINDOW", {fromPager, CurrentTime, 0});
}

void Desktop::close(WindowId window) const
{
    constexpr long fromPager = 2;
    sendToRoot(window, "_NET_CLOSE_WINDOW", {CurrentTime, fromPager});
}

bool Desktop::answersPing(WindowId window, milliseconds timeout) const
{
    // The program answers by sending the message on to the root window, where this connection
    // listens for it.
    const Window root = DefaultRootWindow(display_);
    XSelectInput(display_, root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
    const long number = ++pings_;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = number;
    event.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(display_, window, False, NoEventMask, &event);
    XSync(display_, False);
    return waitUntil(
        [&] {
            XEvent answer{};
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

void Desktop::killServer(int signal)
{
    XCloseDisplay(display_);
    display_ = nullptr;
    server_->signal(signal);
    if (!server_->waitForExit(5s))
        throw std::runtime_error("the X server did not end");
}

void Desktop::sendToRoot(WindowId window, const char* messageType,
                         const std::vector<long>& data) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, messageType, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display_, DefaultRootWindow(display_), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
}

Viewer::Viewer(const Desktop& desktop, const std::string& binary,
               const std::vector<std::string>& environment,
               const std::vector<std::pair<int, int>>& fds)
{
    std::vector<std::string> set = {"DISPLAY=" + desktop.displayName(), "SDL_VIDEODRIVER=x11"};
    set.insert(set.end(), environment.begin(), environment.end());
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{binary},
                                              environmentWith(set, {"WAYLAND_DISPLAY"}), fds);
    std::string seen = "no window with its title";
    const bool shown = waitUntil(
        [&] {
            if (process_->waitForExit(0ms))
                return true;
            const std::optional<WindowId> window = desktop.findWindow(title);
            const std::optional<Image> image = window ? desktop.capture(*window) : std::nullopt;
            window_ = window.value_or(0);
            if (window)
                seen = image ? "a window with nothing lit" : "a window that cannot be read";
            return image && countColours(*image).lit() > 0;
        },
        10s);
    if (const std::optional<int> code = process_->waitForExit(0ms))
        throw std::runtime_error("the viewer ended with code " + std::to_string(*code) +
                                 " before showing its window");
    if (!shown)
        throw std::runtime_error("the viewer showed no lit window within 10 s, only " + seen);
}

}  // namespace e2e
