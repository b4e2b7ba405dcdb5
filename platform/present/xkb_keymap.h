// A keyboard's keymap as xkbcommon compiles it from the text a compositor sends, with the state
// of its modifiers: the keysym of a key at its first shift level in the active layout, whether
// Alt and Shift are held, and whether the key repeats. No compose sequences, no text input.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

struct xkb_keymap;
struct xkb_state;

namespace present {

class XkbKeymap {
public:
    // Compiles a keymap in xkbcommon's text format; nullptr when it does not compile. xkbcommon's
    // own complaints are kept off stderr: the caller says what failing means for it.
    static std::unique_ptr<XkbKeymap> compile(std::string_view text);

    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // The keysym of the key with this evdev code at the first shift level; 0 (NoSymbol) where the
    // key has none.
    std::uint32_t keysym(std::uint32_t key) const;
    // Whether the key repeats while held.
    bool repeats(std::uint32_t key) const;

    // Takes the modifier masks and layout the compositor reports.
    void setModifiers(std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
                      std::uint32_t group);
    bool alt() const;
    bool shift() const;

private:
    XkbKeymap(xkb_keymap* keymap, xkb_state* state) : keymap_(keymap), state_(state) {}

    xkb_keymap* keymap_;
    xkb_state* state_;
};

}  // namespace present
