// Our own frame around a Wayland window where the compositor draws none: the title bar and the
// shadow band around it as four subsurfaces of the window's surface, which begins at the corner of
// the frame's extent (title_bar/ lays them out and draws them), each in ARGB wl_shm buffers in
// device pixels: at a whole scale the buffer's scale says so, at a fractional one the band's
// viewport maps its buffer onto the band. A band is drawn again only when what it shows changes
// (size, scale, state, look or title), never per frame. Its commits are synchronised with the
// window's surface: they show at the window's next commit. No popups or tooltips.
#pragma once

#include "title_bar/frame_drawing.h"
#include "wayland_backend.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

struct wl_subsurface;
struct wl_surface;
struct wp_viewport;

namespace windowing {

class WaylandConnection;

class WaylandFrame {
public:
    // Makes the bands' surfaces on `parent`, placed from the corner of the layout's extent;
    // `font` may be null (no title text).
    WaylandFrame(WaylandConnection& connection, wl_surface* parent, title_bar::TitleFont* font);
    ~WaylandFrame();
    WaylandFrame(const WaylandFrame&) = delete;
    WaylandFrame& operator=(const WaylandFrame&) = delete;

    // Lays the frame out and draws and commits the bands whose pixels change.
    void update(const title_bar::FrameRequest& request, const title_bar::Look& look,
                const std::string& title);
    const title_bar::FrameLayout& layout() const { return layout_; }
    // The band this surface is; nothing for another surface.
    std::optional<title_bar::Band> bandOf(wl_surface* surface) const;

private:
    struct BandSurface {
        wl_surface* surface = nullptr;
        wl_subsurface* subsurface = nullptr;
        wp_viewport* viewport = nullptr;  // null where the compositor cannot scale surfaces
        CompositorBuffers compositor;
        std::unique_ptr<present::ShmBufferPool<CompositorBuffers>> buffers;
        present::Rect place;     // as last committed
        present::Rect position;  // on the parent, as last committed: x and y
        int bufferScale = 0;
        bool viewed = false;  // the viewport maps the buffer onto the band
        bool shown = false;
        bool stale = false;  // a change not yet drawn: no buffer was free
    };

    // Draws and commits one band, or takes its buffer away where it is empty.
    void drawBand(title_bar::Band band, const title_bar::Look& look);

    WaylandConnection& connection_;
    title_bar::TitleFont* font_;
    std::array<BandSurface, title_bar::bandCount> bands_;
    title_bar::FrameLayout layout_;
    bool laidOut_ = false;
    title_bar::Look look_;
    std::string title_;
    title_bar::TextImage titleImage_;
};

}  // namespace windowing
