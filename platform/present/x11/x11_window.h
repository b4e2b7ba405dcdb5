// What presenting in an X11 window needs to know of it, read on a connection of our own:
// the X window, its depth, and how its visual packs pixels. True-colour and direct-colour visuals
// are drawn (DirectColor passes each channel through its colormap, as SDL's surface has it too);
// a visual without red, green and blue channels (PseudoColor, grey scales) is refused with the
// reason.
#pragma once

#include "pixel_format.h"

#include <xcb/xcb.h>

#include "geometry.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace present {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
// An xcb reply or event, freed as xcb asks.
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const;
};
using XcbConnection = std::unique_ptr<xcb_connection_t, Disconnect>;

struct X11Window {
    XcbConnection connection;
    std::uint32_t window = 0;
    std::uint8_t depth = 0;
    VisualMasks masks{};
    PixelEncoder encoder;
    int scanlinePad = 32;  // bits that each row of an image is padded to
};

// The X11 window `window` of the display named `displayName`, on a connection of our own;
// nothing, with the reason in `failure`, when its pixels cannot be drawn.
std::optional<X11Window> openX11Window(const char* displayName, std::uint32_t window,
                                       std::string& failure);

// Hands each event and error that has arrived on the connection to `handle`, reading the socket
// once, or waiting for it until `deadline` where one is given and nothing has arrived. Ends the
// process when the connection is lost.
void takeEvents(xcb_connection_t* connection,
                const std::function<void(const xcb_generic_event_t&)>& handle,
                std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// Tells whether the server maps memory files as shared segments (MIT-SHM 1.2).
bool takesMemoryFiles(xcb_connection_t* connection);

}  // namespace present
