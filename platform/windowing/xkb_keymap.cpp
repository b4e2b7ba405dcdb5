/*
 * Pairs an xkbcommon keymap with the state that tracks its modifiers, and holds one reference to
 * each until destruction. compile() parses the text and passes the result to own(), which makes an
 * object only when there is a state. After that setModifiers() is what changes the state, so
 * keysym(), alt() and shift() answer for the masks last given, while repeats() reads the keymap
 * alone.
 */
#include "xkb_keymap.h"

#include <xkbcommon/xkbcommon.h>

#include <cstdarg>

namespace windowing {
namespace {

// Discards xkbcommon's log lines.
void quiet(xkb_context*, xkb_log_level, const char*, va_list) {}

}  // namespace

std::unique_ptr<XkbKeymap> XkbKeymap::compile(std::string_view text)
{
    // A compositor's keymap is complete: nothing is looked up on disk or in the environment.
    xkb_context* context = xkb_context_new(static_cast<xkb_context_flags>(
        XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (!context)
        return nullptr;
    xkb_context_set_log_fn(context, quiet);
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(
        context, text.data(), text.size(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);  // the keymap keeps it
    if (!keymap)
        return nullptr;
    return own(keymap, xkb_state_new(keymap));
}

std::unique_ptr<XkbKeymap> XkbKeymap::own(xkb_keymap* keymap, xkb_state* state)
{
    if (!state) {
        // The keymap's reference was handed over on entry, so a failed xkb_state_new() in
        // compile() would leak it without this.
        xkb_keymap_unref(keymap);
        return nullptr;
    }
    return std::unique_ptr<XkbKeymap>(new XkbKeymap(keymap, state));
}

XkbKeymap::~XkbKeymap()
{
    xkb_state_unref(state_);
    xkb_keymap_unref(keymap_);
}

std::uint32_t XkbKeymap::keysym(std::uint32_t key) const
{
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, key);
    const xkb_keysym_t* symbols = nullptr;
    // A key the keymap does not know has no layout. Level 0 ignores Shift: the A key of a Latin
    // layout gives a, not A, even while Shift is held.
    if (layout == XKB_LAYOUT_INVALID ||
        xkb_keymap_key_get_syms_by_level(keymap_, key, layout, 0, &symbols) < 1)
        return XKB_KEY_NoSymbol;
    return symbols[0];
}

bool XkbKeymap::repeats(std::uint32_t key) const
{
    return xkb_keymap_key_repeats(keymap_, key) != 0;
}

void XkbKeymap::setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                             std::int32_t depressedLayout, std::int32_t latchedLayout,
                             std::uint32_t lockedLayout)
{
    // xkbcommon takes the signed layout offsets as its unsigned index type, as X sends them.
    xkb_state_update_mask(state_, depressed, latched, locked,
                          static_cast<xkb_layout_index_t>(depressedLayout),
                          static_cast<xkb_layout_index_t>(latchedLayout), lockedLayout);
}

bool XkbKeymap::alt() const
{
    // xkbcommon returns -1 for a modifier the keymap lacks; testing for more than 0 keeps that
    // from counting as held.
    return xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0;
}

bool XkbKeymap::shift() const
{
    return xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0;
}

}  // namespace windowing
