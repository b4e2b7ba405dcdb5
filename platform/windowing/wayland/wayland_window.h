// One window on a Wayland compositor: a wl_surface that libdecor decorates and makes an xdg
// toplevel while it is shown, with a viewport where the compositor can scale what it shows. Its
// size and state follow the compositor's configures, and what changes is told as events. The
// compositor places windows, so there is no position. A minimised window is known only from a
// request to minimise it, the program's or the title bar's (xdg-shell before version 6 tells a
// client nothing of it), and counts as minimised until the compositor shows it again: it repaints
// it (a frame callback), or gives it the keyboard or activates it.
#pragma once

#include "driver.h"

#include <functional>
#include <string>
#include <string_view>

struct libdecor;
struct libdecor_configuration;
struct libdecor_frame;
struct wl_callback;
struct wl_output;
struct wl_surface;
struct wp_viewport;

namespace windowing {

class WaylandConnection;

class WaylandWindow {
public:
    // Makes the hidden window; its events go to `events`.
    WaylandWindow(WaylandConnection& connection, libdecor* decorations, WindowId id,
                  const WindowRequest& request, EventHandler events);
    ~WaylandWindow();
    WaylandWindow(const WaylandWindow&) = delete;
    WaylandWindow& operator=(const WaylandWindow&) = delete;

    WindowId id() const { return id_; }
    // What the window's backends share with it; closed when the window goes.
    const std::shared_ptr<WindowContents>& contents() const { return contents_; }
    wl_surface* surface() const { return surface_; }
    ClientSize size() const { return size_; }
    // Whether what is committed now shows: the window is mapped and not minimised.
    bool showing() const;
    // Whether the compositor scales what the window shows to its size.
    bool scales() const { return viewport_ != nullptr; }
    // Has the compositor scale what the window shows to the window's size, where it can.
    void fitViewport();
    // The output the window was last seen on; null when none is known.
    wl_output* output() const { return output_; }
    void forgetOutput(wl_output* output);

    void setState(WindowState state);
    void setTitle(std::string_view utf8);
    // Notes that the window has the keyboard: a minimised one is back.
    void activated();
    // Notes that a request to minimise the window with this frame went to the compositor, whoever
    // made it (libdecor's title bar makes its own).
    static void frameMinimised(libdecor_frame* frame);

private:
    // Decorates and maps the window, and waits for its first configure.
    void show(WindowState state);
    void hide();
    // Counts the window as minimised until the compositor shows it again.
    void minimised();
    // Counts the minimised window as shown again, in the state the compositor last configured:
    // what it showed may have been lost.
    void shownAgain();
    void changeState(WindowState state);

    void onConfigure(libdecor_configuration* configuration);

    WaylandConnection& connection_;
    libdecor* decorations_;
    WindowId id_;
    EventHandler events_;
    std::shared_ptr<WindowContents> contents_ = std::make_shared<WindowContents>();
    std::string title_;
    bool resizable_;
    wl_surface* surface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    ClientSize viewportSize_{};        // the destination set last
    libdecor_frame* frame_ = nullptr;  // while shown
    bool configured_ = false;          // since it was shown
    ClientSize size_;
    ClientSize floatingSize_;  // while neither maximised, fullscreen nor tiled: for a restore
    WindowState state_ = WindowState::hidden;            // as reported
    WindowState configuredState_ = WindowState::normal;  // normal or maximised, as configured
    wl_callback* shownCallback_ = nullptr;               // while minimised
    bool deactivatedSinceMinimised_ = false;             // so a later activation shows it again
    wl_output* output_ = nullptr;
};

}  // namespace windowing
