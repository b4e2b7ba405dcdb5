/*
 * Keeps a copy of the server's keymap and modifier state, and turns core key events into the
 * program's own. open() sets up XKB, reads the keymap through reload(), and only then selects the
 * events that keep it current. follow() takes those events: a changed map or keyboard reads
 * everything again, while a changed state only updates the modifiers. key() looks up keysyms and
 * modifiers in that same keymap, so events have to be passed on in the order they arrive.
 */
#include "x11_keyboard.h"

// xcb's XKB header names a field `explicit`, a keyword of C++: it is renamed while included.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace windowing {
namespace {

// What of the keyboard is followed: a new keyboard's keycodes, the parts of the map that keysyms
// and modifiers come from, and the modifier and layout state.
constexpr std::uint16_t followedEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                         XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                                         XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
// A change to any of these parts brings a map event, which follow() answers by reading the whole
// keymap again.
constexpr std::uint16_t followedMapParts =
    XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS | XCB_XKB_MAP_PART_MODIFIER_MAP |
    XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS | XCB_XKB_MAP_PART_KEY_ACTIONS |
    XCB_XKB_MAP_PART_VIRTUAL_MODS | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
// These are the six values that follow() hands to setModifiers(): base, latched and locked, for
// modifiers and for groups.
constexpr std::uint16_t followedState =
    XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
    XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
    XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;

// The head that every XKB event shares.
struct XkbEventHead {
    // The fields follow the protocol's layout, since follow() casts raw events to this type. XKB
    // has one event code for all its events, and xkbType tells them apart.
    std::uint8_t response_type;
    std::uint8_t xkbType;
    std::uint16_t sequence;
    xcb_timestamp_t time;
    std::uint8_t deviceID;
};

void selectKeyboardEvents(xcb_connection_t* connection, std::int32_t device)
{
    // Each selection is given as a mask of the bits to change and the values they take. Passing
    // the same bits for both turns these on and leaves other selections as they were.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = followedState;
    details.stateDetails = followedState;
    xcb_xkb_select_events_aux(connection, static_cast<xcb_xkb_device_spec_t>(device),
                              followedEvents, 0, 0, followedMapParts, followedMapParts, &details);
}

// Asks that a held key repeat as presses alone. A server that cannot sends releases between, and
// each repeat then comes as a new press.
void askForDetectableRepeat(xcb_connection_t* connection)
{
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const auto cookie =
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0);
    // The request has a reply that nobody reads; without this, xcb would keep it queued for the
    // life of the connection.
    xcb_discard_reply(connection, cookie.sequence);
}

}  // namespace

std::unique_ptr<X11Keyboard> X11Keyboard::open(xcb_connection_t* connection, std::string& failure)
{
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr)) {
        failure = "the X server has no XKEYBOARD extension";
        return nullptr;
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    // The keymap comes whole from the server: nothing is read from disk or the environment.
    xkb_context* context = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    // Either one may have failed, so the context can be null here; xkb_context_unref() accepts
    // that.
    if (device < 0 || !context) {
        failure = "the X server describes no core keyboard";
        xkb_context_unref(context);
        return nullptr;
    }
    // The keyboard owns the context from here on, so a failed reload() below releases it through
    // the destructor.
    std::unique_ptr<X11Keyboard> keyboard(new X11Keyboard(connection, context, device, firstEvent));
    if (!keyboard->reload()) {
        failure = "the X server's keymap cannot be read";
        return nullptr;
    }
    selectKeyboardEvents(connection, device);
    askForDetectableRepeat(connection);
    return keyboard;
}

X11Keyboard::X11Keyboard(xcb_connection_t* connection, xkb_context* context, std::int32_t device,
                         std::uint8_t firstEvent)
    : connection_(connection), context_(context), device_(device), firstEvent_(firstEvent)
{
}

X11Keyboard::~X11Keyboard()
{
    // Members are destroyed only after this body, so the keymap is dropped by hand to go before
    // its context.
    keymap_.reset();
    xkb_context_unref(context_);
}

bool X11Keyboard::reload()
{
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(context_, connection_, device_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::unique_ptr<XkbKeymap> read =
        keymap ? XkbKeymap::own(keymap, xkb_x11_state_new_from_device(keymap, connection_, device_))
               : nullptr;
    // keymap_ is replaced only once a new one has been read. As open() refuses a keyboard whose
    // first read fails, keymap_ is never null in follow() or key().
    if (!read)
        return false;
    keymap_ = std::move(read);
    return true;
}

bool X11Keyboard::follow(const xcb_generic_event_t& event)
{
    // The top bit marks events sent by another client and is no part of the event code.
    if ((event.response_type & 0x7F) != firstEvent_)
        return false;
    const auto& head = reinterpret_cast<const XkbEventHead&>(event);
    // Another device's event is still XKB's, so it counts as taken though nothing changes.
    if (head.deviceID != device_)
        return true;
    switch (head.xkbType) {
    case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        if (reinterpret_cast<const xcb_xkb_new_keyboard_notify_event_t&>(event).changed &
            XCB_XKB_NKN_DETAIL_KEYCODES)
            reload();  // a failure keeps the keymap there was
        break;
    case XCB_XKB_MAP_NOTIFY:
        reload();
        break;
    case XCB_XKB_STATE_NOTIFY: {
        const auto& state = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
        keymap_->setModifiers(state.baseMods, state.latchedMods, state.lockedMods, state.baseGroup,
                              state.latchedGroup, state.lockedGroup);
        break;
    }
    default:
        break;
    }
    return true;
}

std::optional<KeyEvent> X11Keyboard::key(const xcb_key_press_event_t& event)
{
    const bool pressed = (event.response_type & 0x7F) == XCB_KEY_PRESS;
    // The old state must be read before the next line overwrites it: press, press, release gives
    // repeated as false, true, false. The 8-bit keycode always fits the 256 bits.
    const bool repeated = pressed && held_[event.detail];
    held_[event.detail] = pressed;
    const std::uint32_t keysym = keymap_->keysym(event.detail);
    if (keysym == XKB_KEY_NoSymbol)
        return std::nullopt;
    return KeyEvent{.keysym = keysym,
                    .pressed = pressed,
                    .repeated = repeated,
                    .alt = keymap_->alt(),
                    .shift = keymap_->shift()};
}

}  // namespace windowing
