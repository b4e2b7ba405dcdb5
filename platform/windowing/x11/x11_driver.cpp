// The X11 driver, on xcb: windows, their events and keys, and the presentation backends of each
// window, all on one connection (x11_connection). The backends claim their own events as they
// arrive (Present completions, idle pixmaps, ShmCompletions, the errors of their requests), so a
// backend waiting for a retrace reads the connection for everyone; what none claims waits in a
// queue until the program reads its window events, which this driver then turns into the window
// layer's. The window manager is spoken to as the ICCCM and EWMH say (x11_window_manager): a
// window's state is what WM_STATE, _NET_WM_STATE and the window's mapping say, whoever changed
// it. Keys come from XKB through xkbcommon-x11 (x11_keyboard). At the desktop's scale
// (x11_desktop_scale) a window has that many device pixels for each of the program's units, which
// its sizes are given and reported in. A message box is a dialog program's (dialog.h). No Xlib, no
// input methods, no pointer input, no clipboard, no drag-and-drop, no multi-screen placement.
#include "dialog.h"
#include "display_scale.h"
#include "driver.h"
#include "x11_backend.h"
#include "x11_connection.h"
#include "x11_desktop_scale.h"
#include "x11_fallback_backend.h"
#include "x11_image_backend.h"
#include "x11_keyboard.h"
#include "x11_window.h"
#include "x11_window_manager.h"

#include <diagnostics.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

namespace windowing {

using present::PresentBackend;
using present::PresentMode;
using present::Size;
using present::WindowContents;

namespace {

// What a window of the driver is, and what is known of it.
struct X11DriverWindow {
    X11PresentTarget target;  // the window as presentation sees it
    std::shared_ptr<WindowContents> contents = std::make_shared<WindowContents>();
    xcb_colormap_t colormap = XCB_NONE;
    ClientSize size;    // in the program's units
    ClientSize device;  // in device pixels, as the server last gave it
    bool resizable = false;
    bool shown = false;     // not withdrawn: the program asked to show it
    bool viewable = false;  // mapped, as last asked or reported
    IcccmState icccm = withdrawnState;
    bool maximised = false;
    WindowState reported = WindowState::normal;  // the state last reported to the window layer
};

// The events a window asks for: keys, exposure, its size and mapping, the window manager's
// properties, and losing the keyboard focus.
constexpr std::uint32_t windowEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                       XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                       XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_FOCUS_CHANGE;

// The visual id CONEVIEW_X11_VISUAL names (decimal, or hexadecimal after 0x); nothing when it is
// not set. Ends the process when it names none.
std::optional<xcb_visualid_t> requestedVisual()
{
    const char* value = std::getenv("CONEVIEW_X11_VISUAL");
    if (!value || !*value)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long id = std::strtoul(value, &end, 0);
    if (*end != '\0' || id == 0)
        leaveForUnshowableWindow("CONEVIEW_X11_VISUAL is \"" + diagnostics::echo(value) +
                                 "\", which is not a visual id");
    return static_cast<xcb_visualid_t>(id);
}

// Stores a straight ramp in one channel of a DirectColor colormap, so that each value of the
// channel shows as that value.
void storeRamp(xcb_connection_t* connection, xcb_colormap_t colormap, std::uint32_t mask,
               std::uint8_t channel)
{
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = mask >> shift;
    std::vector<xcb_coloritem_t> items;
    for (std::uint32_t value = 0; value <= top; ++value) {
        const auto level = static_cast<std::uint16_t>(value * 0xFFFF / std::max(top, 1u));
        items.push_back({.pixel = value << shift,
                         .red = level,
                         .green = level,
                         .blue = level,
                         .flags = channel,
                         .pad0 = 0});
    }
    xcb_store_colors(connection, colormap, static_cast<std::uint32_t>(items.size()), items.data());
}

// A colormap of the visual for a window: DirectColor's channels pass straight through it.
xcb_colormap_t makeColormap(const X11Connection& connection, xcb_visualid_t visual)
{
    xcb_connection_t* xcb = connection.xcb();
    std::uint8_t depth = 0;
    const xcb_visualtype_t* type = findVisual(xcb_get_setup(xcb), visual, depth);
    const bool direct = type->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
    const xcb_colormap_t colormap = xcb_generate_id(xcb);
    xcb_create_colormap(xcb, direct ? XCB_COLORMAP_ALLOC_ALL : XCB_COLORMAP_ALLOC_NONE, colormap,
                        connection.screen().root, visual);
    if (direct) {
        storeRamp(xcb, colormap, type->red_mask, XCB_COLOR_FLAG_RED);
        storeRamp(xcb, colormap, type->green_mask, XCB_COLOR_FLAG_GREEN);
        storeRamp(xcb, colormap, type->blue_mask, XCB_COLOR_FLAG_BLUE);
    }
    return colormap;
}

// The core cursor font's arrow (left_ptr), which needs no cursor theme.
xcb_cursor_t makeArrowCursor(xcb_connection_t* connection)
{
    constexpr std::uint16_t arrow = 68;  // its mask is the glyph after it
    const xcb_font_t font = xcb_generate_id(connection);
    xcb_open_font(connection, font, 6, "cursor");
    const xcb_cursor_t cursor = xcb_generate_id(connection);
    xcb_create_glyph_cursor(connection, cursor, font, font, arrow, arrow + 1, 0, 0, 0, 0xFFFF,
                            0xFFFF, 0xFFFF);
    xcb_close_font(connection, font);
    return cursor;
}

// Asks RandR to report changes of the screen's size, modes and monitors; RandR's first event
// code, or 0 where the server has no RandR 1.2.
std::uint8_t followScreenChanges(const X11Connection& connection)
{
    xcb_connection_t* xcb = connection.xcb();
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb, &xcb_randr_id);
    if (!randr || !randr->present)
        return 0;
    // The version is declared before the selection; neither needs a round trip.
    xcb_discard_reply(xcb, xcb_randr_query_version(xcb, 1, 3).sequence);
    xcb_randr_select_input(xcb, connection.screen().root,
                           XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE);
    return randr->first_event;
}

class X11Driver final : public Driver {
public:
    X11Driver(std::shared_ptr<X11Connection> connection, std::unique_ptr<X11Keyboard> keyboard)
        : connection_(std::move(connection)), keyboard_(std::move(keyboard)),
          randrEvents_(followScreenChanges(*connection_)), scale_(*connection_)
    {
    }

    std::string_view name() const override { return "X11"; }

    WindowId createWindow(const WindowRequest& request) override;
    void destroyWindow(WindowId window) override;
    void setWindowState(WindowId window, WindowState state) override;
    ClientSize clientSize(WindowId window) const override;
    void takeEvents(const EventHandler& handle) override;
    void showMessageBox(std::string_view caption, std::string_view text, bool error,
                        WindowId) override
    {
        showDialogMessageBox(caption, text, error);
    }
    std::unique_ptr<PresentBackend> makePresentBackend(WindowId window, PresentMode mode) override;

private:
    X11DriverWindow* find(WindowId window)
    {
        const auto found = windows_.find(window);
        return found == windows_.end() ? nullptr : &found->second;
    }
    const X11DriverWindow* find(WindowId window) const
    {
        return const_cast<X11Driver*>(this)->find(window);
    }
    // The window of ours that is this X window; nullptr for any other.
    std::pair<WindowId, X11DriverWindow*> findX(xcb_window_t window);
    // The client size where a frame drawn now would show.
    std::optional<Size> showingSize(WindowId window) const;

    void handle(const xcb_generic_event_t& event, const EventHandler& handle);
    void onError(const xcb_generic_error_t& error);
    void onKey(const xcb_key_press_event_t& event, const EventHandler& handle);
    void onExpose(const xcb_expose_event_t& event);
    void onConfigure(const xcb_configure_notify_event_t& event, const EventHandler& handle);
    void onMapping(xcb_window_t window, bool mapped, const EventHandler& handle);
    void onDestroyed(const xcb_destroy_notify_event_t& event);
    void onProperty(const xcb_property_notify_event_t& event, const EventHandler& handle);
    void onClientMessage(const xcb_client_message_event_t& event, const EventHandler& handle);
    void onOtherEvent(const xcb_generic_event_t& event);
    // Gives every window the device size of its size at the desktop's new scale.
    void rescale(const EventHandler& handle);
    // Reports the window's state when what the window manager says of it changed it.
    void reportState(WindowId id, X11DriverWindow& window, const EventHandler& handle);

    std::shared_ptr<X11Connection> connection_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::uint8_t randrEvents_;  // RandR's first event code; 0 without RandR
    X11DesktopScale scale_;
    xcb_cursor_t cursor_ = XCB_NONE;
    std::map<WindowId, X11DriverWindow> windows_;
    std::vector<xcb_window_t> destroyed_;  // X windows this driver destroyed
    WindowId lastId_ = 0;
};

WindowId X11Driver::createWindow(const WindowRequest& request)
{
    xcb_connection_t* xcb = connection_->xcb();
    X11PresentTarget target;
    target.connection = connection_;
    const xcb_visualid_t visual = chooseVisual(connection_->screen(), requestedVisual());
    // A window that could show nothing ends the program before its first frame.
    if (const std::string failure = describeVisual(xcb_get_setup(xcb), visual, target);
        !failure.empty())
        leaveForUnshowableWindow(failure);
    if (cursor_ == XCB_NONE)
        cursor_ = makeArrowCursor(xcb);
    target.window = xcb_generate_id(xcb);
    const xcb_colormap_t colormap = makeColormap(*connection_, visual);
    // No background: an exposure keeps what is there until the next frame, without a flash.
    const std::array<std::uint32_t, 5> values = {XCB_BACK_PIXMAP_NONE, 0, windowEvents, colormap,
                                                 cursor_};
    // The window manager hears of the window in device pixels.
    const double scale = scale_.scale();
    const ClientSize size{std::max(request.size.width, 1), std::max(request.size.height, 1)};
    WindowRequest device = request;
    device.size = toDevice(size, scale);
    if (request.position)
        device.position = std::pair{toDevice(request.position->first, scale),
                                    toDevice(request.position->second, scale)};
    const auto [x, y] = device.position.value_or(std::pair{0, 0});
    xcb_create_window(
        xcb, target.depth, target.window, connection_->screen().root, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(device.size.width),
        static_cast<std::uint16_t>(device.size.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
        XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP |
            XCB_CW_CURSOR,
        values.data());
    describeToWindowManager(*connection_, target.window, device);
    connection_->flush();
    const WindowId id = ++lastId_;
    X11DriverWindow& window = windows_[id];
    window.target = std::move(target);
    window.colormap = colormap;
    window.size = size;
    window.device = device.size;
    window.resizable = request.resizable;
    return id;
}

void X11Driver::destroyWindow(WindowId id)
{
    X11DriverWindow* window = find(id);
    if (!window)
        return;
    xcb_destroy_window(connection_->xcb(), window->target.window);
    xcb_free_colormap(connection_->xcb(), window->colormap);
    destroyed_.push_back(window->target.window);
    window->contents->close();
    windows_.erase(id);
    connection_->flush();
}

void X11Driver::setWindowState(WindowId id, WindowState state)
{
    X11DriverWindow* window = find(id);
    if (!window)
        return;
    const xcb_window_t x = window->target.window;
    if (state == WindowState::hidden) {
        if (window->shown)
            withdraw(*connection_, x);
        window->shown = window->viewable = false;
    } else if (!window->shown) {
        mapWithdrawn(*connection_, x, state);
        window->shown = true;
        // A frame may go out at once; what the server drops before the mapping shows again at
        // the exposure that follows it.
        window->viewable = state != WindowState::minimised;
    } else if (state == WindowState::minimised) {
        askToIconify(*connection_, x);
    } else {
        if (window->icccm == iconicState)
            askToDeiconify(*connection_, x);
        if (window->maximised != (state == WindowState::maximised))
            askToMaximise(*connection_, x, state == WindowState::maximised);
    }
    connection_->flush();
}

ClientSize X11Driver::clientSize(WindowId id) const
{
    const X11DriverWindow* window = find(id);
    return window ? window->size : ClientSize{};
}

std::optional<Size> X11Driver::showingSize(WindowId id) const
{
    const X11DriverWindow* window = find(id);
    if (!window || !window->viewable || window->icccm == iconicState || window->device.width <= 0 ||
        window->device.height <= 0)
        return std::nullopt;
    return Size{window->device.width, window->device.height};
}

std::unique_ptr<PresentBackend> X11Driver::makePresentBackend(WindowId id, PresentMode mode)
{
    const X11DriverWindow* window = find(id);
    if (!window)
        return nullptr;
    X11PresentTarget target = window->target;
    ShowingSize showing = [this, id] { return showingSize(id); };
    const std::string refusal = memorySharingRefusal(connection_->xcb());
    if (refusal.empty())
        return std::make_unique<X11FallbackBackend>(std::move(target), window->contents, mode,
                                                    std::move(showing));
    connection_->noteOnce(refusal + ": frames go out in PutImage requests");
    return std::make_unique<X11ImageBackend>(std::move(target), window->contents,
                                             std::move(showing));
}

void X11Driver::takeEvents(const EventHandler& handle)
{
    connection_->read();
    // The answers to pings, the requests of the handlers; with no event, nothing to send.
    if (connection_->takeQueued(
            [this, &handle](const xcb_generic_event_t& event) { this->handle(event, handle); }))
        connection_->flush();
}

std::pair<WindowId, X11DriverWindow*> X11Driver::findX(xcb_window_t x)
{
    for (auto& [id, window] : windows_)
        if (window.target.window == x)
            return {id, &window};
    return {0, nullptr};
}

void X11Driver::handle(const xcb_generic_event_t& event, const EventHandler& handle)
{
    switch (event.response_type & 0x7F) {
    case 0:
        onError(reinterpret_cast<const xcb_generic_error_t&>(event));
        break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
        onKey(reinterpret_cast<const xcb_key_press_event_t&>(event), handle);
        break;
    case XCB_FOCUS_OUT:
        keyboard_->forgetHeldKeys();  // their releases go elsewhere
        break;
    case XCB_EXPOSE:
        onExpose(reinterpret_cast<const xcb_expose_event_t&>(event));
        break;
    case XCB_CONFIGURE_NOTIFY:
        onConfigure(reinterpret_cast<const xcb_configure_notify_event_t&>(event), handle);
        break;
    case XCB_MAP_NOTIFY:
        onMapping(reinterpret_cast<const xcb_map_notify_event_t&>(event).window, true, handle);
        break;
    case XCB_UNMAP_NOTIFY:
        onMapping(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window, false, handle);
        break;
    case XCB_DESTROY_NOTIFY:
        onDestroyed(reinterpret_cast<const xcb_destroy_notify_event_t&>(event));
        break;
    case XCB_PROPERTY_NOTIFY:
        onProperty(reinterpret_cast<const xcb_property_notify_event_t&>(event), handle);
        break;
    case XCB_CLIENT_MESSAGE:
        onClientMessage(reinterpret_cast<const xcb_client_message_event_t&>(event), handle);
        break;
    default:
        onOtherEvent(event);
        break;
    }
}

void X11Driver::onError(const xcb_generic_error_t& error)
{
    // A request that raced this driver's own destruction of a window is no fault.
    if (std::ranges::find(destroyed_, error.resource_id) != destroyed_.end())
        return;
    connection_->answerError(error);
}

void X11Driver::onKey(const xcb_key_press_event_t& event, const EventHandler& handle)
{
    const auto [id, window] = findX(event.event);
    const std::optional<KeyEvent> key = keyboard_->key(event);
    if (window && key)
        handle({.kind = WindowEvent::Kind::key, .window = id, .key = *key});
}

void X11Driver::onExpose(const xcb_expose_event_t& event)
{
    if (X11DriverWindow* window = findX(event.window).second)
        window->contents->lost();  // the server lost what the window showed there
}

void X11Driver::onConfigure(const xcb_configure_notify_event_t& event, const EventHandler& handle)
{
    const auto [id, window] = findX(event.window);
    const ClientSize device{event.width, event.height};
    if (window)
        connection_->placementChanged();  // it may be on another monitor now
    if (!window || device == window->device)
        return;  // a move
    window->device = device;
    window->contents->lost();
    // The size asked for at this scale keeps its units; any other is the device size's.
    if (device == toDevice(window->size, scale_.scale()))
        return;
    window->size = toUnits(device, scale_.scale());
    handle({.kind = WindowEvent::Kind::resized, .window = id, .size = window->size});
}

void X11Driver::onMapping(xcb_window_t x, bool mapped, const EventHandler& handle)
{
    const auto [id, window] = findX(x);
    if (!window)
        return;
    window->viewable = mapped && window->shown;
    window->contents->lost();
    reportState(id, *window, handle);
}

void X11Driver::onDestroyed(const xcb_destroy_notify_event_t& event)
{
    // Another client destroyed one of our windows (xdotool windowclose, xkill's cousins): nothing
    // can be shown in it any more, though the connection is fine.
    if (findX(event.window).second)
        diagnostics::leave({"the window was destroyed by another program"});
}

void X11Driver::onProperty(const xcb_property_notify_event_t& event, const EventHandler& handle)
{
    if (scale_.follow(event))
        rescale(handle);
    const auto [id, window] = findX(event.window);
    if (!window)
        return;
    if (event.atom == connection_->atom(Atom::WM_STATE))
        window->icccm = readIcccmState(*connection_, event.window);
    else if (event.atom == connection_->atom(Atom::_NET_WM_STATE))
        window->maximised = readMaximised(*connection_, event.window);
    else
        return;
    reportState(id, *window, handle);
}

void X11Driver::onClientMessage(const xcb_client_message_event_t& event, const EventHandler& handle)
{
    const auto [id, window] = findX(event.window);
    if (!window || event.type != connection_->atom(Atom::WM_PROTOCOLS) || event.format != 32)
        return;
    const xcb_atom_t protocol = event.data.data32[0];
    if (protocol == connection_->atom(Atom::WM_DELETE_WINDOW))
        handle({.kind = WindowEvent::Kind::closeRequested, .window = id});
    else if (protocol == connection_->atom(Atom::_NET_WM_PING))
        answerPing(*connection_, event);
}

void X11Driver::onOtherEvent(const xcb_generic_event_t& event)
{
    if (keyboard_->follow(event) || randrEvents_ == 0)
        return;
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == randrEvents_ + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
        type == randrEvents_ + XCB_RANDR_NOTIFY)
        connection_->placementChanged();  // the refresh rate is read again
}

// A window the window manager sizes (maximised) keeps its device size, and reports its size in
// the program's units at the new scale; any other keeps its units and asks for their device size.
void X11Driver::rescale(const EventHandler& handle)
{
    const double scale = scale_.scale();
    for (auto& [id, window] : windows_) {
        window.contents->lost();
        if (window.maximised) {
            if (const ClientSize size = toUnits(window.device, scale); size != window.size) {
                window.size = size;
                handle({.kind = WindowEvent::Kind::resized, .window = id, .size = size});
            }
            continue;
        }
        const ClientSize device = toDevice(window.size, scale);
        WindowRequest hints;
        hints.size = device;
        hints.resizable = window.resizable;
        setSizeHints(*connection_, window.target.window, hints);
        const std::array<std::uint32_t, 2> values = {static_cast<std::uint32_t>(device.width),
                                                     static_cast<std::uint32_t>(device.height)};
        xcb_configure_window(connection_->xcb(), window.target.window,
                             XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values.data());
    }
}

void X11Driver::reportState(WindowId id, X11DriverWindow& window, const EventHandler& handle)
{
    if (!window.shown)
        return;
    const WindowState state = window.icccm == iconicState ? WindowState::minimised
                              : window.maximised          ? WindowState::maximised
                                                          : WindowState::normal;
    if (state == window.reported)
        return;
    window.reported = state;
    handle({.kind = WindowEvent::Kind::stateChanged, .window = id, .state = state});
}

}  // namespace

std::unique_ptr<Driver> connectX11(Unavailable& failure)
{
    std::shared_ptr<X11Connection> connection = X11Connection::open(failure.why);
    if (!connection)
        return nullptr;
    std::unique_ptr<X11Keyboard> keyboard = X11Keyboard::open(connection->xcb(), failure.why);
    if (!keyboard)
        return nullptr;
    return std::make_unique<X11Driver>(std::move(connection), std::move(keyboard));
}

}  // namespace windowing
