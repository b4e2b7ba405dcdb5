/*
 * Passes the seat's keyboard and pointer events on to the InputTarget, keys as queued events and
 * the pointer as direct calls. The listeners are plain functions that find their WaylandInput
 * through the data pointer and hand each event to a member. A key goes from onKey through the
 * compiled keymap to queueKey, and while it is held queueRepeats sends it down the same path. The
 * pointer's events belong to the surface it last entered, and the cursor the target names for it
 * is loaded once, kept in a buffer and shown with the serial of that enter. Lost devices,
 * vanishing windows and the destructor reuse the leave handlers, which reset that state.
 */
#include "wayland_input.h"

#include "built_in_arrow.h"
#include "mapped_file.h"
#include "wayland_backend.h"
#include "wayland_connection.h"

#include <diagnostics.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace windowing {

using present::SharedPixels;

namespace {

// The arrow's name in cursor themes; it shows where a theme lacks the cursor asked for.
constexpr const char* arrowName = "left_ptr";

// Puts a cursor's image in a wl_shm buffer of its own; null where no memory could be had. Its
// memory is not kept mapped here: the image is never drawn again, and the compositor has its own
// mapping.
wl_buffer* cursorBuffer(wl_shm* shm, const CursorImage& image)
{
    SharedPixels memory;
    if (!memory.create(image.width, image.height))
        return nullptr;
    std::ranges::copy(image.pixels, memory.pixels().begin());
    // No pool stands behind this buffer: the Cursor it ends up in holds it until the destructor
    // destroys it.
    const CompositorBuffers compositor{.shm = shm, .pool = nullptr, .alpha = true};
    return compositor.attach(memory.file(), image.width, image.height);
}

}  // namespace

// Without a seat keyboard_ and pointer_ stay null; with one they are taken only when its
// capabilities event arrives.
WaylandInput::WaylandInput(WaylandConnection& connection, InputTarget& target)
    : connection_(connection), target_(target), cursorTheme_(cursorSearchFromEnvironment())
{
    // libwayland keeps a listener's address, not a copy, so each one must outlive its object and
    // is static.
    static constexpr wl_seat_listener listener = {
        .capabilities =
            [](void* data, wl_seat*, std::uint32_t capabilities) {
                static_cast<WaylandInput*>(data)->onCapabilities(capabilities);
            },
        .name = [](void*, wl_seat*, const char*) {},
    };
    if (wl_seat* seat = connection_.bindSeat())
        wl_seat_add_listener(seat, &listener, this);
}

WaylandInput::~WaylandInput()
{
    // No capabilities at all takes the path of a seat that lost its devices. The target may still
    // be told that the pointer left, so it must be alive here, and the devices go before the
    // cursor surface they show.
    onCapabilities(0);
    dropPendingKeymap();
    if (cursorSurface_)
        wl_surface_destroy(cursorSurface_);
    // A name that was looked for and not found has an entry without a buffer.
    for (const auto& [name, cursor] : cursors_)
        if (cursor.buffer)
            wl_buffer_destroy(cursor.buffer);
}

void WaylandInput::queueRepeats(Clock::time_point now)
{
    // A late call queues each repeat that fell due meanwhile. queueKey reads keymap_ unchecked:
    // that holds because onKeymap, which drops the keymap, stops the repeats too.
    while (const std::optional<std::uint32_t> key = repeat_.next(now))
        queueKey(*key, true, true);
}

void WaylandInput::forget(WindowId window)
{
    // Both leaves are played here instead of waiting for the compositor's. The target must still
    // know the window's surfaces at this point, or windowOf would not match the pointer's surface
    // to it.
    if (focus_ == window)
        onLeave();
    if (pointerSurface_ && target_.windowOf(pointerSurface_) == window)
        onPointerLeave();
}

// Takes the keyboard and pointer the seat has now, and gives up those it has no longer.
void WaylandInput::onCapabilities(std::uint32_t capabilities)
{
    static constexpr wl_keyboard_listener keyboardListener = {
        .keymap =
            [](void* data, wl_keyboard*, std::uint32_t format, int file, std::uint32_t size) {
                static_cast<WaylandInput*>(data)->onKeymap(format, file, size);
            },
        .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                    wl_array*) { static_cast<WaylandInput*>(data)->onEnter(surface); },
        .leave = [](void* data, wl_keyboard*, std::uint32_t,
                    wl_surface*) { static_cast<WaylandInput*>(data)->onLeave(); },
        .key =
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
               std::uint32_t state) {
                // The compositor names keys by evdev codes, X key codes less 8.
                static_cast<WaylandInput*>(data)->onKey(key + 8,
                                                        state == WL_KEYBOARD_KEY_STATE_PRESSED);
            },
        .modifiers =
            [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
               std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
                static_cast<WaylandInput*>(data)->onModifiers({depressed, latched, locked, group});
            },
        .repeat_info =
            [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
                static_cast<WaylandInput*>(data)->repeat_.setRate(rate, delay);
            },
    };
    // libwayland aborts the program on an event whose listener entry is null, so the events not
    // used here still get an empty function.
    static constexpr wl_pointer_listener pointerListener = {
        .enter =
            [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
               wl_fixed_t y) {
                // wl_fixed_t counts in 256ths: 2688 becomes 10.5.
                static_cast<WaylandInput*>(data)->onPointerEnter(
                    serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y));
            },
        .leave = [](void* data, wl_pointer*, std::uint32_t,
                    wl_surface*) { static_cast<WaylandInput*>(data)->onPointerLeave(); },
        .motion =
            [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                static_cast<WaylandInput*>(data)->onPointerMotion(wl_fixed_to_double(x),
                                                                  wl_fixed_to_double(y));
            },
        .button =
            [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t time,
               std::uint32_t button, std::uint32_t state) {
                auto* self = static_cast<WaylandInput*>(data);
                // The surface is null after a leave and after forget() for a window that is going;
                // a button event still on its way then is dropped.
                if (self->pointerSurface_)
                    self->target_.pointerButton(self->pointerSurface_, serial, time, button,
                                                state == WL_POINTER_BUTTON_STATE_PRESSED);
            },
        .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
        .frame = [](void*, wl_pointer*) {},
        .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
        .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
        .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    };
    const bool keyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    // The event names the whole set each time. When a mouse is plugged in beside a keyboard
    // already held, the keyboard's branches do nothing and only the pointer is taken.
    if (keyboard && !keyboard_) {
        keyboard_ = wl_seat_get_keyboard(connection_.bindSeat());
        wl_keyboard_add_listener(keyboard_, &keyboardListener, this);
    } else if (!keyboard && keyboard_) {
        // A device we give up sends no leave any more: without this call focus_ would stay set and
        // a held key would go on repeating.
        onLeave();
        // The release request tells the compositor, but older versions of the interface lack it
        // and sending it there would be a protocol error; then only our own proxy is destroyed.
        if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
            wl_keyboard_release(keyboard_);
        else
            wl_keyboard_destroy(keyboard_);
        keyboard_ = nullptr;
    }
    if (pointer && !pointer_) {
        pointer_ = wl_seat_get_pointer(connection_.bindSeat());
        wl_pointer_add_listener(pointer_, &pointerListener, this);
    } else if (!pointer && pointer_) {
        onPointerLeave();
        if (wl_pointer_get_version(pointer_) >= WL_POINTER_RELEASE_SINCE_VERSION)
            wl_pointer_release(pointer_);
        else
            wl_pointer_destroy(pointer_);
        pointer_ = nullptr;
    }
}

// Keeps the keymap the compositor sent, to be compiled when the keyboard first comes to one of
// our windows: compiling its text takes milliseconds that the first frame need not wait for.
void WaylandInput::onKeymap(std::uint32_t format, int file, std::uint32_t size)
{
    // Until the new keymap is compiled onKey drops the keys, and a repeat under way must end with
    // the old keymap it reads.
    keymap_.reset();
    repeat_.stop();
    dropPendingKeymap();
    // The descriptor is ours to close. For an unknown format an entry with -1 remains, so that
    // compileKeymap still says at the next focus that keys are ignored.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
        close(file);
        file = -1;
    }
    pendingKeymap_ = PendingKeymap{.file = file, .size = size};
    // The keyboard is in one of our windows already, so no enter need follow that would compile
    // it.
    if (focus_)
        compileKeymap();
}

void WaylandInput::dropPendingKeymap()
{
    if (pendingKeymap_ && pendingKeymap_->file >= 0)
        close(pendingKeymap_->file);
    pendingKeymap_.reset();
}

// Compiles the keymap kept since it came. One that does not compile leaves the program without
// keys, which it says once, and runs on: a person can still close the window.
void WaylandInput::compileKeymap()
{
    // Each enter into our windows calls this, and after the first there is usually nothing
    // pending: the compiled keymap stays.
    if (!pendingKeymap_)
        return;
    {
        // The text ends at its terminating NUL, or at the end of the file.
        const MappedFile file(pendingKeymap_->file,
                              pendingKeymap_->file >= 0 ? pendingKeymap_->size : 0);
        const auto* text = reinterpret_cast<const char*>(file.bytes().data());
        // Four mapped bytes, `abc` and a NUL, give a text of 3 characters. An empty text is not
        // compiled and leaves keymap_ null.
        const std::string_view keymap(text, text ? strnlen(text, file.bytes().size()) : 0);
        if (!keymap.empty())
            keymap_ = XkbKeymap::compile(keymap);
    }
    // Dropped whether it compiled or not, so the next enter neither tries nor complains again.
    dropPendingKeymap();
    if (keymap_)
        onModifiers(modifiers_);
    else
        diagnostics::say({"the Wayland compositor's keymap cannot be read; keys are ignored"});
}

void WaylandInput::onModifiers(const Modifiers& modifiers)
{
    modifiers_ = modifiers;
    // Modifiers that come before the keymap is compiled are only remembered, and compileKeymap
    // hands them over afterwards. The compositor reports a single layout group, so the two group
    // arguments before it are 0.
    if (keymap_)
        keymap_->setModifiers(modifiers.depressed, modifiers.latched, modifiers.locked, 0, 0,
                              modifiers.group);
}

void WaylandInput::onEnter(wl_surface* surface)
{
    // For a surface that is not ours the focus becomes 0, and onKey drops the keys that follow.
    focus_ = target_.windowOf(surface);
    if (!focus_)
        return;
    compileKeymap();
    target_.keyboardEntered(focus_);
}

void WaylandInput::onLeave()
{
    focus_ = 0;
    repeat_.stop();
}

void WaylandInput::onKey(std::uint32_t key, bool pressed)
{
    if (!keymap_ || !focus_)
        return;
    queueKey(key, pressed, false);
    // Pressing Shift while a letter is held queues the press of Shift but leaves the letter's
    // repeat running, as keymaps do not repeat modifiers.
    if (!pressed)
        repeat_.released(key);
    else if (keymap_->repeats(key))
        repeat_.pressed(key, Clock::now());
}

void WaylandInput::queueKey(std::uint32_t key, bool pressed, bool repeated)
{
    // The keysym and modifiers are read at this moment, not at the first press: a held `a` repeats
    // as `A` once Shift is down.
    target_.queue({.kind = WindowEvent::Kind::key,
                   .window = focus_,
                   .key = {.keysym = keymap_->keysym(key),
                           .pressed = pressed,
                           .repeated = repeated,
                           .alt = keymap_->alt(),
                           .shift = keymap_->shift()}});
}

void WaylandInput::onPointerEnter(std::uint32_t serial, wl_surface* surface, double x, double y)
{
    pointerSurface_ = surface;
    // The compositor accepts a cursor only with the serial of the latest enter.
    enterSerial_ = serial;
    shownCursor_ = nullptr;  // each enter needs the cursor set again
    onPointerMotion(x, y);
}

void WaylandInput::onPointerMotion(double x, double y)
{
    if (!pointerSurface_)
        return;
    // Null means the surface is not ours, and no cursor is set.
    if (const char* cursor = target_.pointerMoved(pointerSurface_, x, y))
        showCursor(cursor);
}

void WaylandInput::onPointerLeave()
{
    // The target hears of each leave once: a leave event that comes after forget() finds the
    // surface null already.
    if (pointerSurface_)
        target_.pointerLeft(pointerSurface_);
    pointerSurface_ = nullptr;
    shownCursor_ = nullptr;
}

void WaylandInput::showCursor(const char* name)
{
    const Cursor* cursor = loadCursor(name);
    if (!cursor)
        cursor = loadCursor(arrowName);
    // Comparing addresses works because each name has one entry and std::map never moves its
    // elements. Names that fall back to the arrow share its entry, so moving between them sends
    // nothing.
    if (!cursor || cursor == shownCursor_ || !pointer_)
        return;
    // One surface serves for every cursor; a change only attaches another buffer and sets the
    // hotspot again.
    if (!cursorSurface_)
        cursorSurface_ = wl_compositor_create_surface(connection_.compositor());
    wl_surface_attach(cursorSurface_, cursor->buffer, 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, cursor->width, cursor->height);
    wl_surface_commit(cursorSurface_);
    wl_pointer_set_cursor(pointer_, enterSerial_, cursorSurface_, cursor->hotspotX,
                          cursor->hotspotY);
    shownCursor_ = cursor;
}

const WaylandInput::Cursor* WaylandInput::loadCursor(const std::string& name)
{
    if (const auto known = cursors_.find(name); known != cursors_.end())
        return known->second.buffer ? &known->second : nullptr;
    Cursor& cursor = cursors_[name];  // remembered even when missing: looked for once
    cursor = themeCursor(name);
    // With no theme at all, a wish for `text` fails first and is remembered as missing; showCursor
    // then asks for the arrow, which fails in the theme as well and is made here.
    if (!cursor.buffer && name == arrowName && connection_.shm()) {
        // Where no theme has an arrow, ours stands in for every cursor (showCursor).
        if (diagnostics::debugging())
            diagnostics::say({"no cursor theme has an arrow; the built-in one shows"});
        cursor = cursorOf(builtInArrow(cursorTheme_.size()), name);
    }
    return cursor.buffer ? &cursor : nullptr;
}

WaylandInput::Cursor WaylandInput::themeCursor(const std::string& name)
{
    std::optional<CursorImage> image = cursorTheme_.load(name);
    // A theme may have its arrow only under this name. Other cursors are not tried under it, since
    // showCursor falls back to the arrow for them.
    if (!image && name == arrowName)
        image = cursorTheme_.load("default");
    if (!image || !connection_.shm())
        return {};
    return cursorOf(*image, name);
}

WaylandInput::Cursor WaylandInput::cursorOf(const CursorImage& image, const std::string& name)
{
    wl_buffer* buffer = cursorBuffer(connection_.shm(), image);
    if (!buffer) {
        diagnostics::say({"no memory for the cursor ", name, "; the arrow shows instead"});
        return {};
    }
    return {.buffer = buffer,
            .width = image.width,
            .height = image.height,
            .hotspotX = image.hotspotX,
            .hotspotY = image.hotspotY};
}

}  // namespace windowing
