// What presenting in an X11 window needs to know of it: the shared connection, the X window, its
// depth, and how its visual packs pixels. True-colour and direct-colour visuals are drawn
// (DirectColor passes each channel through the window's colormap, which the driver fills with a
// straight ramp); a visual without red, green and blue channels (PseudoColor, grey scales) is
// refused with the reason.
#pragma once

#include "x11_connection.h"

#include <present/pixel_format.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace windowing {

// An X window as the presentation backends see it; the driver's own record of the window is
// X11DriverWindow.
struct X11PresentTarget {
    std::shared_ptr<X11Connection> connection;
    std::uint32_t window = 0;
    xcb_visualid_t visual = 0;
    std::uint8_t depth = 0;
    present::VisualMasks masks{};
    present::PixelEncoder encoder;
    int scanlinePad = 32;  // bits that each row of an image is padded to
};

// Describes how the visual packs pixels into `target`: its depth, masks, encoder and row padding.
// The reason, when they cannot be drawn; empty otherwise.
std::string describeVisual(const xcb_setup_t* setup, xcb_visualid_t visual,
                           X11PresentTarget& target);

// The visual with this id and its depth; nullptr when the server lists none.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id,
                                   std::uint8_t& depth);

// The visual a window is made with: the one `requested` names where given; else the screen's own
// where it is true- or direct-colour; else a TrueColor one at the screen's depth (an 8-bit
// PseudoColor screen has one); else the screen's own, which describeVisual() refuses.
xcb_visualid_t chooseVisual(const xcb_screen_t& screen, std::optional<xcb_visualid_t> requested);

// Why the server cannot show frames from memory files shared with it; empty when it can. It must
// have MIT-SHM 1.2, be reached through a local socket, which alone carries files (not TCP, as
// across a network or through `ssh -X`), and attach a small file when asked.
std::string memorySharingRefusal(xcb_connection_t* connection);

}  // namespace windowing
