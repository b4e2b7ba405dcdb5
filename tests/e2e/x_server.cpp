// Xvfb and Xephyr report their display number through -displayfd; windows are read back with
// XGetImage.
#include "x_server.h"

#include "xlib_pointer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Requests on a window that has just gone or is minimised fail; the callers see that in what they
// read back, so the errors themselves are dropped rather than ending the process.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// Reads at most 1024 units of 32 bits, so text beyond 4096 bytes is cut off. A window without the
// property is no failed request: the call succeeds with type None, which the type check below
// turns into nothing.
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
    // Owned before the type is checked, so the early return below frees it too.
    XPointer<unsigned char> value(raw);
    if (type != utf8 || format != 8)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value.get()), count);
}

// The UTF-8 name wins. WM_NAME is read only when that one is absent or of another type, so a
// window with both is known by the first alone.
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
    // In stacking order, the bottommost first, as XQueryTree lists them.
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

// Searches depth first, the window before its children, so of several windows with the title the
// first met is returned. A window without a title compares unequal even to an empty one, and a
// window that goes during the search counts as having no children.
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

// X's name for the byte order of this machine's integers.
int nativeByteOrder()
{
    return std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
}

// A channel of a pixel brought to 8 bits.
std::uint32_t channel(unsigned long pixel, unsigned long mask)
{
    // Beyond reporting the wrong kind of screen, this keeps zero bits out of the code below, where
    // the loop would never end and the division would be by zero.
    if (mask == 0)
        throw std::runtime_error("the screen is not true colour");
    const int shift = std::countr_zero(mask);
    const int bits = std::popcount(mask);
    const auto value = static_cast<std::uint32_t>((pixel & mask) >> shift);
    if (bits >= 8)
        return value >> (bits - 8);
    // Repeats the value until at least 8 bits are filled, then drops the surplus low bits. For 5
    // bits, 22 (10110) becomes 1011010110 after two rounds, and a shift by 10 - 8 = 2 leaves
    // 10110101, or 181. Full intensity, 31, comes out as 255 and 0 stays 0.
    std::uint32_t widened = 0;
    for (int filled = 0; filled < 8; filled += bits)
        widened = widened << bits | value;
    return widened >> ((8 + bits - 1) / bits * bits - 8);
}

// Turns an image of a true-colour window into 0xRRGGBB pixels.
Image toImage(XImage* image)
{
    Image result{.width = image->width, .height = image->height, .pixels = {}};
    result.pixels.reserve(static_cast<size_t>(image->width) * image->height);
    // The usual layout, 32-bit pixels in this machine's byte order, is read a row at a time: fast
    // enough to see every frame of a window as it is presented.
    const bool packed = image->bits_per_pixel == 32 && image->byte_order == nativeByteOrder() &&
                        image->red_mask == 0xFF0000 && image->green_mask == 0x00FF00 &&
                        image->blue_mask == 0x0000FF;
    for (int y = 0; y < image->height; ++y) {
        if (packed) {
            // Rows start bytes_per_line apart, which may be more than the width times 4.
            const auto* row = reinterpret_cast<const std::uint32_t*>(
                image->data + std::ptrdiff_t{y} * image->bytes_per_line);
            // The mask clears the top byte, which holds no colour and may contain anything.
            for (int x = 0; x < image->width; ++x)
                result.pixels.push_back(row[x] & 0xFFFFFF);
            continue;
        }
        for (int x = 0; x < image->width; ++x) {
            // XGetPixel copes with the other pixel sizes and byte orders, at the cost of a call
            // per pixel.
            const unsigned long pixel = XGetPixel(image, x, y);
            result.pixels.push_back(channel(pixel, image->red_mask) << 16 |
                                    channel(pixel, image->green_mask) << 8 |
                                    channel(pixel, image->blue_mask));
        }
    }
    return result;
}

}  // namespace

XServer::XServer(int width, int height, const ScreenSetup& setup, const std::string& nestedIn)
{
    // The handler belongs to the whole process, not to one connection, so it also covers every
    // other display this process opens.
    XSetErrorHandler(ignoreError);
    Pipe ready = makePipe();
    const FileDescriptor quiet = openNullDevice();
    const std::string screen =
        std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(setup.depth);
    const bool nested = !nestedIn.empty();
    const std::string program = nested ? "Xephyr" : "Xvfb";
    // Xephyr's -screen takes no screen number.
    // Over TCP, anyone on the loopback address may connect: no cookie crosses to the test's
    // programs.
    std::vector<std::string> command = {program, "-displayfd", "3"};
    const std::vector<std::string> listening =
        setup.overTcp ? std::vector<std::string>{"-listen", "tcp", "-ac"}
                      : std::vector<std::string>{"-nolisten", "tcp"};
    command.insert(command.end(), listening.begin(), listening.end());
    command.push_back("-screen");
    if (!nested)
        command.push_back("0");
    command.push_back(screen);
    command.insert(command.end(), setup.arguments.begin(), setup.arguments.end());
    // Pairs of our descriptor and the child's number for it: the pipe becomes the 3 named after
    // -displayfd, and the server's output and errors go to the null device.
    const std::vector<std::pair<int, int>> fds = {
        {ready.writeEnd.get(), 3}, {quiet.get(), 1}, {quiet.get(), 2}};
    const std::vector<std::string> host =
        nested ? std::vector<std::string>{"DISPLAY=" + nestedIn} : std::vector<std::string>{};
    server_ = std::make_unique<ChildProcess>(command, environmentWith(host), fds);
    // With our copy closed, the server's end is the only one left, so a server that dies early
    // ends the pipe.
    ready.writeEnd.reset();
    std::string number = readUntil(ready.readEnd.get(), 10s, '\n');
    // The newline marks a complete number; without it, digits cut short by the timeout could name
    // another display.
    if (number.empty() || number.back() != '\n')
        throw std::runtime_error(program + " did not report a display number");
    number.pop_back();
    name_ = std::string(":").append(number);
    testedName_ = setup.overTcp ? "127.0.0.1" + name_ : name_;
    display_ = XOpenDisplay(name_.c_str());
    if (display_ == nullptr)
        throw std::runtime_error("cannot connect to " + program + " on " + name_);
}

XServer::~XServer()
{
    // Null after kill(), which has already closed the connection.
    if (display_ != nullptr)
        XCloseDisplay(display_);
    server_->stop(2s);
}

std::optional<WindowId> XServer::findWindow(std::string_view title) const
{
    return findTitled(display_, DefaultRootWindow(display_), title);
}

bool XServer::isViewable(WindowId window) const
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display_, window, &attributes) &&
           attributes.map_state == IsViewable;
}

// Climbs parent by parent until the parent is the root. The root itself has no parent, so passing
// it ends in the exception.
WindowId XServer::outermost(WindowId window) const
{
    for (;;) {
        const std::optional<TreeNode> node = nodeOf(display_, window);
        if (!node)
            throw std::runtime_error("the window is gone");
        if (node->parent == node->root)
            return window;
        window = node->parent;
    }
}

std::optional<unsigned long> XServer::visualOfClass(int visualClass) const
{
    XVisualInfo wanted{};
    wanted.c_class = visualClass;
    int count = 0;
    XPointer<XVisualInfo> found(XGetVisualInfo(display_, VisualClassMask, &wanted, &count));
    if (count == 0)
        return std::nullopt;
    return found.get()->visualid;
}

// A window that is gone or has no properties gives a null list and a count of 0, so the search
// runs over an empty range and the answer is false.
bool XServer::hasProperty(WindowId window, const char* name) const
{
    const Atom property = XInternAtom(display_, name, False);
    int count = 0;
    XPointer<Atom> properties(XListProperties(display_, window, &count));
    return std::find(properties.get(), properties.get() + count, property) !=
           properties.get() + count;
}

std::optional<Image> XServer::capture(WindowId window, std::optional<Rect> area) const
{
    XWindowAttributes attributes{};
    // XGetImage fails on a window that is not viewable, so that case is settled first.
    if (!XGetWindowAttributes(display_, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    const Rect read = area.value_or(Rect{0, 0, attributes.width, attributes.height});
    // The area is relative to the window's inside. One reaching outside the window makes the
    // request fail, which gives nothing rather than a clipped image.
    XImage* image = XGetImage(display_, window, read.x, read.y, static_cast<unsigned>(read.width),
                              static_cast<unsigned>(read.height), AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;
    Image result = toImage(image);
    XDestroyImage(image);
    return result;
}

namespace {

// A keycode names a physical key, so on a usual layout "A" and "a" give the same one and a capital
// needs Shift pressed as well. An unknown name and a keysym on no key both end in the exception.
KeyCode keyCodeOf(Display* display, const char* keysymName)
{
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    if (key == 0)
        throw std::runtime_error(std::string("no key for ") + keysymName);
    return key;
}

}  // namespace

void XServer::pressKey(const char* keysymName, milliseconds hold) const
{
    const KeyCode key = keyCodeOf(display_, keysymName);
    XTestFakeKeyEvent(display_, key, True, CurrentTime);
    // Sends the press before the wait; left in Xlib's buffer, it would reach the server together
    // with the release and the hold would be lost.
    XSync(display_, False);
    std::this_thread::sleep_for(hold);
    XTestFakeKeyEvent(display_, key, False, CurrentTime);
    XSync(display_, False);
}

void XServer::sendKey(const char* keysymName, bool pressed) const
{
    XTestFakeKeyEvent(display_, keyCodeOf(display_, keysymName), pressed ? True : False,
                      CurrentTime);
    XSync(display_, False);
}

void XServer::pressChord(const std::vector<const char*>& keysymNames) const
{
    // All names are looked up before the first press, so an unknown one throws without leaving
    // keys held down.
    std::vector<KeyCode> keys;
    for (const char* name : keysymNames)
        keys.push_back(keyCodeOf(display_, name));
    for (const KeyCode key : keys)
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        XTestFakeKeyEvent(display_, *key, False, CurrentTime);
    XSync(display_, False);
}

void XServer::movePointer(int x, int y) const
{
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XSync(display_, False);
}

void XServer::click(int x, int y) const
{
    // The motion goes first because a button event carries no position: it lands wherever the
    // pointer is.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XSync(display_, False);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
}

void XServer::kill(int signal)
{
    // Closed while the server still lives, since Xlib ends the whole process when it uses a broken
    // connection.
    XCloseDisplay(display_);
    // Tells the destructor not to close it again.
    display_ = nullptr;
    server_->signal(signal);
    if (!server_->waitForExit(5s))
        throw std::runtime_error("the X server did not end");
}

}  // namespace e2e
