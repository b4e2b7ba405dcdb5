// One window on a Wayland compositor: a transparent wl_surface that is an xdg toplevel while it is
// shown and covers all the window shows (so that a compositor placing it by that surface places
// our title bar too), and on it the picture as a subsurface whose commits show at once, with a
// viewport where the compositor can scale what it shows. Its title bar is the compositor's where
// it offers to draw one (xdg-decoration's server-side mode), else our own frame of subsurfaces
// (wayland_frame.h), which the pointer moves, resizes, maximises, minimises and closes it by; a
// fullscreen window has none. Its size and state follow the compositor's configures, and what
// changes is told as events. The compositor places windows, so there is no position. A minimised
// window is known only from a request to minimise it, the program's or the title bar's (xdg-shell
// before version 6 tells a client nothing of it), and counts as minimised until the compositor
// shows it again: it repaints it (a frame callback), or gives it the keyboard or activates it.
#pragma once

#include "driver.h"
#include "title_bar/frame_pointer.h"
#include "wayland_backend.h"
#include "wayland_picture.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct wl_array;
struct wl_callback;
struct wl_output;
struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;

namespace windowing {

namespace title_bar {
class TitleFont;
}
class WaylandConnection;
class WaylandFrame;

class WaylandWindow {
public:
    // The title bar's font, opened on the first need; null where there is none.
    using FontSource = std::function<title_bar::TitleFont*()>;

    // Makes the hidden window; its events go to `events`.
    WaylandWindow(WaylandConnection& connection, FontSource font, WindowId id,
                  const WindowRequest& request, EventHandler events);
    ~WaylandWindow();
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    WindowId id() const { return id_; }
    // What the window's backends share with it; closed when the window goes.
    const std::shared_ptr<present::WindowContents>& contents() const { return contents_; }
    // The picture, which the frames are committed to; the window's backend shares it.
    const std::shared_ptr<WaylandPicture>& picture() const { return picture_; }
    // Whether the surface is the window's or one of its frame's.
    bool owns(wl_surface* surface) const;
    ClientSize size() const { return size_; }
    // Whether what is committed now shows: the window is mapped and not minimised.
    bool showing() const;
    // The output the window came onto last of those it is on; null when none is known.
    wl_output* output() const { return outputs_.empty() ? nullptr : outputs_.back(); }
    // Notes that the window has left the output, or that the output is gone.
    void forgetOutput(wl_output* output);
    // Draws our frame again where the output's scale changed.
    void scaleChanged();

    void setState(WindowState state);
    // Notes that the window has the keyboard: a minimised one is back.
    void activated();

    // The pointer over `surface` at (x, y) of that surface; gives the cursor's name for it.
    const char* pointerMoved(wl_surface* surface, double x, double y);
    // A pointer button over the window, pressed or released; `serial` names the press in the
    // requests it makes (move, resize, the window menu).
    void pointerButton(std::uint32_t serial, std::uint32_t time, std::uint32_t button,
                       bool pressed);
    void pointerLeft();

private:
    struct Configure {
        std::optional<ClientSize> size;  // of the window's geometry; nothing where it is ours
        bool maximised = false;
        bool fullscreen = false;
        bool floating = true;  // not maximised, fullscreen or tiled
        bool active = false;
    };

    // Makes the toplevel, asks for server-side decorations, and waits for its first configure.
    void show(WindowState state);
    void hide();
    // Asks the compositor to minimise the window, and counts it as minimised until the compositor
    // shows it again.
    void minimise();
    // Counts the minimised window as shown again, in the state the compositor last configured:
    // what it showed may have been lost.
    void shownAgain();
    void changeState(WindowState state);
    void toggleMaximised();
    // The scale our frame is drawn at: the compositor's fractional one where it tells one, else
    // the highest whole scale of the outputs the window is on (of all, before it is on any), as
    // toolkits draw.
    double frameScale() const;
    void enteredOutput(wl_output* output);

    void onToplevelConfigure(std::int32_t width, std::int32_t height, wl_array* states);
    void onCapabilities(wl_array* capabilities);
    void onConfigure(std::uint32_t serial);
    // Whether the title bar is ours: the compositor draws none, and the window is not fullscreen.
    bool framed() const;
    // Makes or takes away our frame as the decoration mode says, and draws what changed of it.
    void updateFrame();
    // The window's geometry relative to the client area: our bar and the client area, or the
    // client area alone.
    present::Rect windowGeometry() const;
    // All the window shows, relative to the client area: our frame and the client area, or the
    // client area alone.
    present::Rect windowExtent() const;
    // Has the window's own surface cover the extent, with the picture at the client area's place.
    void cover(const present::Rect& extent);
    // Commits the window's surface, so that the frame's changes show.
    void commitFrame();
    void act(title_bar::PointerAction action);

    WaylandConnection& connection_;
    FontSource font_;
    WindowId id_;
    EventHandler events_;
    std::shared_ptr<present::WindowContents> contents_ =
        std::make_shared<present::WindowContents>();
    std::string title_;
    bool resizable_;
    // The toplevel's own surface: transparent, it covers our frame and the client area, so that
    // what the compositor places is the whole window. The picture and the frame's bands are its
    // subsurfaces.
    wl_surface* root_ = nullptr;
    wp_viewport* rootViewport_ = nullptr;
    CompositorBuffers rootCompositor_;
    std::unique_ptr<present::ShmBufferPool<CompositorBuffers>> rootBuffers_;
    present::Rect covered_{};  // the extent as committed; empty while the window is hidden
    std::shared_ptr<WaylandPicture> picture_;
    wp_fractional_scale_v1* fractionalScale_ = nullptr;  // where the compositor tells it
    double preferredScale_ = 0;  // the fractional scale it told last; 0 before it has
    // While shown:
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    std::unique_ptr<WaylandFrame> frame_;  // while the title bar is ours
    bool serverSide_ = false;              // the compositor draws the title bar, as configured
    bool pendingServerSide_ = false;       // as the decoration's last configure says
    Configure pending_;                    // the toplevel's configure, until the surface's
    Configure configured_{};
    bool hasConfigure_ = false;  // since it was shown
    bool canMinimise_ = true;    // the window manager's capabilities
    bool canMaximise_ = true;
    bool canShowMenu_ = true;
    title_bar::FramePointer pointer_;
    std::uint32_t lastSerial_ = 0;  // of the last button press, for move, resize and the menu
    double pointerX_ = 0;           // in the client area's coordinates
    double pointerY_ = 0;
    ClientSize size_;
    ClientSize floatingSize_;  // while neither maximised, fullscreen nor tiled: for a restore
    WindowState state_ = WindowState::hidden;            // as reported
    WindowState configuredState_ = WindowState::normal;  // normal or maximised, as configured
    wl_callback* shownCallback_ = nullptr;               // while minimised
    bool deactivatedSinceMinimised_ = false;             // so a later activation shows it again
    std::vector<wl_output*> outputs_;  // that the window is on, in the order it came onto them
};

}  // namespace windowing
