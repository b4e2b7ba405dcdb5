// The picture of a Wayland window: the surface its frames are committed to, a subsurface of the
// window's own whose commits show at once, with a viewport where the compositor can scale what it
// shows. The window makes it and says where it is; the window's presentation backend shares it
// and needs nothing else of the window or the driver. The window closes it when it goes, and a
// closed picture shows nowhere.
#pragma once

#include <window_system.h>

#include <functional>

struct wl_output;
struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

namespace windowing {

class WaylandConnection;

class WaylandPicture {
public:
    // Where the picture is: the window's client size, whether what is committed now shows (the
    // window mapped and not minimised), and the output the window came onto last (null when none
    // is known).
    struct Place {
        ClientSize size;
        bool showing = false;
        wl_output* output = nullptr;
    };
    using PlaceOf = std::function<Place()>;

    // Makes the picture on the window's surface `window`; `place` answers where it is.
    WaylandPicture(WaylandConnection& connection, wl_surface* window, PlaceOf place);
    ~WaylandPicture() { close(); }
    WaylandPicture(const WaylandPicture&) = delete;
    WaylandPicture& operator=(const WaylandPicture&) = delete;

    // Destroys the picture's surface: the window goes.
    void close();
    bool open() const { return surface_ != nullptr; }

    WaylandConnection& connection() const { return connection_; }
    wl_surface* surface() const { return surface_; }
    wl_subsurface* subsurface() const { return subsurface_; }
    // Whether the compositor scales what the picture shows to the window's size.
    bool scales() const { return viewport_ != nullptr; }
    // Where the picture is now; nowhere once closed.
    Place place() const { return open() ? place_() : Place{}; }

    // Has the compositor scale what the picture shows to `size`, where it can; false only when it
    // scales to that size already.
    bool fitViewport(ClientSize size);
    // Commits the picture; its first frame since the window was shown commits the window's
    // surface too. Weston 10 repaints for a subsurface's commit only once a repaint has placed
    // that subsurface on an output: a picture whose first buffer comes after the window's last
    // repaint would stay unseen, without frame callbacks, until something else moved.
    void commit();
    // The window is hidden: the picture's next frame places it again.
    void unplace() { placed_ = false; }

private:
    WaylandConnection& connection_;
    wl_surface* window_;
    PlaceOf place_;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    ClientSize viewportSize_{};  // the destination set last
    bool placed_ = false;        // committed since the window was last shown
};

}  // namespace windowing
