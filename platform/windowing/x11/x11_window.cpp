/*
 * Reads the tables that an X server sends when a connection opens, and turns a window's visual
 * into what drawing needs. chooseVisual() picks an id before the window exists; describeVisual()
 * then looks that id up through findVisual() and findFormat() and fills the target step by step.
 * Apart from these, memorySharingRefusal() asks the live server whether frames can reach it as
 * memory files. Both checks answer with a reason in words, and an empty string means success.
 */
#include "x11_window.h"

#include <present/pixel_format.h>
#include <present/shm_buffers.h>

#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <array>
#include <string_view>

namespace windowing {

using present::PixelEncoder;

namespace {

// X's visual classes, by their number.
constexpr std::array<std::string_view, 6> visualClassNames = {
    "StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};

// The pixmap format (bits a pixel, row padding) that images of the depth travel in.
const xcb_format_t* findFormat(const xcb_setup_t* setup, std::uint8_t depth)
{
    // The iterator's `rem` counts the entries left, so an empty list ends the loop at once and
    // falls through to nullptr.
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem;
         xcb_format_next(&format))
        if (format.data->depth == depth)
            return format.data;
    return nullptr;
}

// Tells whether the visual's pixels have red, green and blue channels.
bool hasChannels(const xcb_visualtype_t& visual)
{
    return visual._class == XCB_VISUAL_CLASS_TRUE_COLOR ||
           visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
}

}  // namespace

// A visual's record does not name its depth; that belongs to the list the visual sits in, hence
// the second result. `depth` is written only on a hit and keeps its old value when nullptr comes
// back.
const xcb_visualtype_t* findVisual(const xcb_setup_t* setup, xcb_visualid_t id, std::uint8_t& depth)
{
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d))
            for (auto visual = xcb_depth_visuals_iterator(d.data); visual.rem;
                 xcb_visualtype_next(&visual))
                if (visual.data->visual_id == id) {
                    depth = d.data->depth;
                    return visual.data;
                }
    return nullptr;
}

std::string describeVisual(const xcb_setup_t* setup, xcb_visualid_t id, X11PresentTarget& target)
{
    // findVisual() has to come first: it writes target.depth, which findFormat() then searches
    // for.
    const xcb_visualtype_t* visual = findVisual(setup, id, target.depth);
    const xcb_format_t* format = visual ? findFormat(setup, target.depth) : nullptr;
    if (!visual || !format)
        return "the X server does not describe the window's visual";
    target.visual = id;
    if (!hasChannels(*visual)) {
        // The class is a number from the server, so it is checked against the table before it
        // serves as an index.
        const std::string_view name =
            visual->_class < visualClassNames.size() ? visualClassNames[visual->_class] : "unknown";
        return "the window's visual is " + std::string(name) + " at depth " +
               std::to_string(target.depth) + ", without red, green and blue channels";
    }
    // The pixel size comes from the format, not from the depth: a visual of depth 24 commonly
    // travels in 32-bit pixels, and taking 24 would misplace each pixel after the first.
    target.masks = {visual->red_mask, visual->green_mask, visual->blue_mask, format->bits_per_pixel,
                    setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST};
    target.scanlinePad = format->scanline_pad;
    const std::optional<PixelEncoder> encoder = PixelEncoder::of(target.masks);
    if (!encoder)
        return "the window's visual packs depth " + std::to_string(target.depth) + " in " +
               std::to_string(format->bits_per_pixel) + "-bit pixels in a way not drawn here";
    // Reached only when an encoder exists. After a refusal the target may already hold the depth,
    // visual, masks and padding, but not a new encoder.
    target.encoder = *encoder;
    return {};
}

xcb_visualid_t chooseVisual(const xcb_screen_t& screen, std::optional<xcb_visualid_t> requested)
{
    // A requested id is handed back unchecked; describeVisual() is what finds out whether it
    // exists and can be drawn.
    if (requested)
        return *requested;
    const xcb_visualtype_t* trueColour = nullptr;  // the first at the screen's depth
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem; xcb_depth_next(&d))
        for (auto visual = xcb_depth_visuals_iterator(d.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            // Returning from inside the loops lets the screen's own visual win even when a
            // TrueColor one was listed before it.
            if (visual.data->visual_id == screen.root_visual && hasChannels(*visual.data))
                return screen.root_visual;
            // On a PseudoColor screen of depth 8, a TrueColor visual of depth 24 is passed over
            // and the first one of depth 8 is kept.
            if (!trueColour && d.data->depth == screen.root_depth &&
                visual.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                trueColour = visual.data;
        }
    return trueColour ? trueColour->visual_id : screen.root_visual;
}

// Tells whether the connection's socket can carry a file descriptor: only a local one can.
bool carriesFiles(xcb_connection_t* connection)
{
    // sockaddr_storage has room for an address of whichever family the socket turns out to have.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return getsockname(xcb_get_file_descriptor(connection), reinterpret_cast<sockaddr*>(&address),
                       &length) == 0 &&
           address.ss_family == AF_UNIX;
}

// Tells whether the server attaches a small memory file, and detaches it again.
bool attachesMemoryFile(xcb_connection_t* connection)
{
    present::SharedPixels probe;
    if (!probe.create(1, 1))
        return false;
    const int sent = dup(probe.file());  // xcb closes the descriptor it sends
    if (sent < 0)
        return false;
    const xcb_shm_seg_t segment = xcb_generate_id(connection);
    // xcb_request_check() waits for the server's answer and gives null when the request succeeded,
    // so a held error means refusal. The final 1 asks for a read-only attachment: the server only
    // reads the pixels.
    const Reply<xcb_generic_error_t> error(
        xcb_request_check(connection, xcb_shm_attach_fd_checked(connection, segment, sent, 1)));
    if (error)
        return false;
    xcb_shm_detach(connection, segment);
    return true;
}

// The order matters: attaching by descriptor exists only from version 1.2 and needs a local
// socket, so the trial attachment comes last, once its preconditions hold.
std::string memorySharingRefusal(xcb_connection_t* connection)
{
    // xcb keeps this record in its own cache and it must not be freed, unlike the version reply
    // below, which belongs to the caller.
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present)
        return "the X server has no MIT-SHM";
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr));
    // Version 1.1 is refused and 1.2 accepted; a missing reply counts as too old.
    if (!version || (version->major_version == 1 && version->minor_version < 2))
        return "the X server's MIT-SHM is older than 1.2";
    if (!carriesFiles(connection))
        return "the connection to the X server cannot carry memory files";
    if (!attachesMemoryFile(connection))
        return "the X server refused to attach a memory file";
    return {};
}

}  // namespace windowing
