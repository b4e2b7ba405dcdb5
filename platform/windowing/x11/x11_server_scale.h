// Has the X server scale each frame over the window through RENDER, where it offers picture
// transforms and filters (0.11 and later; every Xorg and Xvfb does): the frame goes into a pixmap
// of the image's own size on the server, and the part of it that changed is composited into the
// window through a transform from the client area to the image, nearest at whole ratios and
// bilinear elsewhere, as the stretch here would draw it (filterFor). The server's bilinear keeps
// weights in 7 bits, so its blends may differ from ours by a level or two. The backends put the
// frame's changes into the pixmap (ShmPutImage or PutImage) and then call show(); the pixmap keeps
// the whole image, so the window can be drawn again from it at any size.
// Where frames are presented (throughPresent()), the scaled changes go instead into a window-sized
// pixmap of a small pool, which the backend then presents at the next retrace: a pixmap is drawn
// into again only once Present reports it idle, and is first brought up to date with every change
// it missed since it was last drawn. A pool all in use has the frame composited into the window.
#pragma once

#include "x11_errors.h"
#include "x11_window.h"

#include <present/backend.h>
#include <present/damage_history.h>
#include <present/geometry.h>
#include <present/stretch_filter.h>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace windowing {

// The rectangle of a window of size `window` that shows a rectangle of an image of size `image`
// scaled over it with `filter`: exactly the blocks it becomes where nearest copies whole blocks;
// where bilinear blends, the window pixels within a source pixel of it, so that every pixel a
// changed one reaches is inside. Empty where the rectangle is.
present::Rect scaledDamage(const present::Rect& changed, present::Size image, present::Size window,
                           present::StretchFilter filter);

// Gathers the non-empty rectangles into at most `most` hulls, each of consecutive ones: a damage
// lists its rectangles down the image, so the hulls are bands of it. The server composites each
// rectangle of a clip on its own, at a cost of its own, so that hundreds of slivers cost it more
// than the pixels a hull adds, and their list costs the link bytes.
void gatherHulls(std::span<const present::Rect> rects, std::size_t most,
                 std::vector<present::Rect>& hulls);

class ServerScale {
public:
    // The scaler for the target's window, whose requests are recorded in `sent`; nullptr where the
    // server has no RENDER 0.11 or no picture format for the window's visual. Which of the two
    // it is, is said once under CONEVIEW_DEBUG=1: frames are then stretched here.
    static std::unique_ptr<ServerScale> open(const X11PresentTarget& target,
                                             const present::WindowContents& contents,
                                             SentRequests& sent);
    ~ServerScale();
    ServerScale(const ServerScale&) = delete;
    ServerScale& operator=(const ServerScale&) = delete;

    // The pixmap that holds the image, made for an image of this size where it was of another;
    // its pixels are then unknown until a whole frame is put into it, which fresh() tells.
    std::uint32_t pixmapFor(int width, int height);
    std::uint32_t pixmap() const { return pixmap_; }
    bool fresh() const { return fresh_; }

    // From now on composites into pool pixmaps for the backend to present, where one is idle.
    void throughPresent() { presented_ = true; }

    // What show() drew: the bytes of its requests (0 when nothing needed drawing), and, where it
    // drew into a pool pixmap, that pixmap and the window's rectangles that changed in it.
    struct Shown {
        std::size_t bytes = 0;
        std::uint32_t pixmap = 0;
        std::span<const present::Rect> changed;
    };

    // Composites the image's rectangles that changed for a window of the given client size, or
    // the whole image where the pixmap is fresh or the window's size changed: into an idle pool
    // pixmap where frames are presented, else into the window.
    Shown show(std::span<const present::Rect> damage, present::Size window);

    // Takes Present's word that the pixmap is idle, telling whether it is one of the pool's.
    bool released(std::uint32_t pixmap);

    // The most bytes the requests of show() take: the room to make before it.
    static std::size_t largestRequest();

private:
    ServerScale(const X11PresentTarget& target, const present::WindowContents& contents,
                SentRequests& sent, std::uint32_t format);
    // The picture format of the target's visual where the server can scale frames; else 0, with
    // the reason in `refusal`.
    static std::uint32_t serverScaleFormat(const X11PresentTarget& target, std::string& refusal);
    // A window-sized pixmap of the pool and what the frames it missed changed, in the image.
    struct Target {
        std::uint32_t pixmap;
        std::uint32_t picture;
        bool busy;
        std::vector<present::Rect> owed;
    };

    // Sets the image picture's transform and filter for a window of this size.
    void scaleTo(present::Size window);
    // An idle pixmap of the pool, made where the pool has room; nullptr where all are in use.
    Target* idleTarget();
    void freeTargets();
    // Adds the changes to what each pool pixmap but `drawn` owes, bounded to a few hulls.
    void owe(std::span<const present::Rect> changes, const Target* drawn);
    // Gathers the changes into the window's rectangles they show in, left in clip_ and shown_;
    // their hull, empty where none shows.
    present::Rect clipFor(std::span<const present::Rect> changes);
    // Composites the changes into the picture, clipped to what clipFor() gives; the bytes of the
    // requests, 0 where none shows.
    std::size_t composite(std::span<const present::Rect> changes, std::uint32_t picture);

    xcb_connection_t* connection_;
    const present::WindowContents&
        contents_;  // the window's picture goes with the window when it closes
    SentRequests& sent_;
    std::uint32_t root_;
    std::uint8_t depth_;
    std::uint32_t format_;  // the picture format of the window's visual
    std::uint32_t window_;  // the window's picture
    std::uint32_t pixmap_ = 0;
    std::uint32_t image_ = 0;  // the pixmap's picture
    present::Size imageSize_{};
    present::Size windowSize_{};  // the size the transform scales to
    present::StretchFilter filter_ = present::StretchFilter::nearest;
    bool fresh_ = true;
    bool presented_ = false;
    std::vector<Target> targets_;          // the pool, where frames are presented
    std::vector<present::Rect> changes_;   // a frame's changes with those its pixmap missed
    std::vector<present::Rect> gathered_;  // the damage gathered, kept for its room
    std::vector<xcb_rectangle_t> clip_;    // the window's rectangles to draw, kept for their room
    std::vector<present::Rect> shown_;     // the same rectangles, for the backend to present
};

}  // namespace windowing
