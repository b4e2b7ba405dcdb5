// A keyboard's keymap as xkbcommon holds it, compiled from the text a compositor sends or read
// from an X server, with the state of its modifiers: the keysym of a key at its first shift level
// in the active layout, whether Alt and Shift are held, and whether the key repeats. Keys are
// named by their X key codes (evdev codes plus 8). No compose sequences, no text input.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct xkb_keymap;
struct xkb_state;

namespace windowing {

class XkbKeymap {
public:
    // Compiles a keymap in xkbcommon's text format; nullptr when it does not compile. xkbcommon's
    // own complaints are kept off stderr: the caller says what failing means for it.
    static std::unique_ptr<XkbKeymap> compile(std::string_view text);
    // Takes over a keymap and its state; nullptr, releasing the keymap, when there is no state.
    static std::unique_ptr<XkbKeymap> own(xkb_keymap* keymap, xkb_state* state);

    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // The keysym of the key at the first shift level of the active layout; 0 (NoSymbol) where the
    // key has none.
    std::uint32_t keysym(std::uint32_t key) const;
    // Whether the key repeats while held.
    bool repeats(std::uint32_t key) const;

    // Takes the modifier masks and the layouts the display server reports.
    void setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                      std::int32_t depressedLayout, std::int32_t latchedLayout,
                      std::uint32_t lockedLayout);
    bool alt() const;
    bool shift() const;

private:
    XkbKeymap(xkb_keymap* keymap, xkb_state* state) : keymap_(keymap), state_(state) {}

    xkb_keymap* keymap_;
    xkb_state* state_;
};

}  // namespace windowing
