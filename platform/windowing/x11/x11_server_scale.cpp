/*
 * Turns a frame's changed image rectangles into one clipped RENDER composite from a server-side
 * picture of the image, aimed at the window or at a pool pixmap. pixmapFor() must come before
 * show(), since it makes that picture and sets the image size the transform is worked out from.
 * Within show(), a change of size is settled first, then what the pool pixmaps owe, then the
 * composite. gathered_, clip_ and shown_ are scratch shared by owe(), clipFor() and composite(),
 * so a later call overwrites what an earlier one left.
 */
#include "x11_server_scale.h"

#include "x11_connection.h"

#include <xcb/render.h>

#include <algorithm>
#include <string_view>

namespace windowing {
namespace {

// One axis of scaledDamage: the window's span [begin, end) that shows the image's span.
std::pair<int, int> scaledSpan(int begin, int end, int imageSize, int windowSize, bool blended)
{
    // A bilinear sample mixes neighbouring source pixels, so a change shows up to one source pixel
    // beyond its span. With image 100 and window 250, [10, 12) widens to [9, 13) and maps to [22,
    // 33).
    if (blended) {
        begin = std::max(0, begin - 1);
        end = std::min(imageSize, end + 1);
    }
    // The products are taken in long long, as a coordinate times a window size may not fit an int.
    const auto floorDiv = [](long long a, long long b) { return static_cast<int>(a / b); };
    const int first = floorDiv(static_cast<long long>(begin) * windowSize, imageSize);
    // Adding imageSize - 1 rounds the end up, so a window pixel covered in part is included.
    // Unblended from 100 to 200, [10, 12) gives exactly [20, 24).
    const int last = floorDiv(static_cast<long long>(end) * windowSize + imageSize - 1, imageSize);
    return {std::clamp(first, 0, windowSize), std::clamp(last, 0, windowSize)};
}

// The most rectangles a composite is clipped to.
constexpr std::size_t clipAtMost = 16;

// The most pixmaps frames are presented from: Present holds one until the next is shown, and one
// more lets a frame be drawn while another awaits its retrace.
constexpr std::size_t poolSize = 3;

// The bytes of the requests that composite through a clip of this many rectangles.
std::size_t requestBytes(std::size_t rectangles)
{
    constexpr std::size_t clipHeader = 12;
    constexpr std::size_t composite = 36;
    // One rectangle makes 12 + 8 + 36 = 56 bytes. The sum must match the two requests composite()
    // sends.
    return clipHeader + 8 * rectangles + composite;
}

// The picture format of the visual; 0 where the server lists none.
std::uint32_t formatOf(xcb_connection_t* connection, xcb_visualid_t visual)
{
    // Waits for a round trip to the server, which is paid once per scaler, from open().
    const Reply<xcb_render_query_pict_formats_reply_t> formats(xcb_render_query_pict_formats_reply(
        connection, xcb_render_query_pict_formats(connection), nullptr));
    if (!formats)
        return 0;
    for (auto screen = xcb_render_query_pict_formats_screens_iterator(formats.get()); screen.rem;
         xcb_render_pictscreen_next(&screen))
        for (auto depth = xcb_render_pictscreen_depths_iterator(screen.data); depth.rem;
             xcb_render_pictdepth_next(&depth))
            for (auto v = xcb_render_pictdepth_visuals_iterator(depth.data); v.rem;
                 xcb_render_pictvisual_next(&v))
                if (v.data->visual == visual)
                    return v.data->format;
    return 0;
}

// A RENDER fixed-point number, 16 bits of fraction.
xcb_render_fixed_t fixed(int numerator, int denominator)
{
    // Half the denominator is added to round to nearest: fixed(2, 3) is 131073 / 3 = 43691. The
    // denominator must be positive.
    return static_cast<xcb_render_fixed_t>(
        (static_cast<long long>(numerator) * 65536 + denominator / 2) / denominator);
}

}  // namespace

present::Rect scaledDamage(const present::Rect& changed, present::Size image, present::Size window,
                           present::StretchFilter filter)
{
    // Leaves before the bilinear widening, which would otherwise turn an empty rectangle into a
    // visible one.
    if (changed.width <= 0 || changed.height <= 0)
        return {};
    const bool blended = filter == present::StretchFilter::bilinear;
    const auto [left, right] =
        scaledSpan(changed.x, changed.x + changed.width, image.width, window.width, blended);
    const auto [top, bottom] =
        scaledSpan(changed.y, changed.y + changed.height, image.height, window.height, blended);
    return {left, top, right - left, bottom - top};
}

void gatherHulls(std::span<const present::Rect> rects, std::size_t most,
                 std::vector<present::Rect>& hulls)
{
    // The output is cleared before the input is read, so `hulls` must not be the vector that
    // `rects` views.
    hulls.clear();
    const auto kept = [](const present::Rect& rect) { return !rect.empty(); };
    // Empty rectangles are left out of the count, so that they don't make the groups larger than
    // needed.
    const auto count = static_cast<std::size_t>(std::ranges::count_if(rects, kept));
    // Counts the kept rectangles, whose group size is count / most rounded up. With most = 16, 20
    // rectangles go in pairs into 10 hulls, while 16 or fewer pass through unjoined. `most` must
    // not be 0.
    std::size_t seen = 0;
    for (const present::Rect& rect : rects) {
        if (!kept(rect))
            continue;
        // The first of each group of count / most (rounded up) starts a hull.
        if (seen++ % ((count + most - 1) / most) == 0)
            hulls.push_back(rect);
        else
            hulls.back() = hull(hulls.back(), rect);
    }
}

std::unique_ptr<ServerScale> ServerScale::open(const X11PresentTarget& target,
                                               const present::WindowContents& contents,
                                               SentRequests& sent)
{
    std::string refusal;
    const std::uint32_t format = serverScaleFormat(target, refusal);
    if (format == 0) {
        target.connection->noteOnce(refusal + ": frames are stretched here");
        return nullptr;
    }
    target.connection->noteOnce("the X server scales frames to the window (RENDER)");
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ServerScale>(new ServerScale(target, contents, sent, format));
}

std::uint32_t ServerScale::serverScaleFormat(const X11PresentTarget& target, std::string& refusal)
{
    xcb_connection_t* connection = target.connection->xcb();
    // xcb caches this answer and owns it, so it is not freed here.
    const xcb_query_extension_reply_t* render = xcb_get_extension_data(connection, &xcb_render_id);
    // Must precede any RENDER request: xcb shuts the connection down when asked to send one for an
    // extension the server lacks.
    if (!render || !render->present) {
        refusal = "the X server has no RENDER";
        return 0;
    }
    const Reply<xcb_render_query_version_reply_t> version(xcb_render_query_version_reply(
        connection, xcb_render_query_version(connection, 0, 11), nullptr));
    // No reply counts as too old. The minor version matters only under major 0: 0.10 is refused,
    // 0.11 and 1.0 pass.
    if (!version || (version->major_version == 0 && version->minor_version < 11)) {
        refusal = "the X server's RENDER is older than 0.11";
        return 0;
    }
    const std::uint32_t format = formatOf(connection, target.visual);
    if (format == 0)
        refusal = "the X server's RENDER has no picture format for the window's visual";
    return format;
}

// `contents` and `sent` are kept by reference and must outlive the scaler. connection_ is declared
// before window_, whose initializer needs it.
ServerScale::ServerScale(const X11PresentTarget& target, const present::WindowContents& contents,
                         SentRequests& sent, std::uint32_t format)
    : connection_(target.connection->xcb()), contents_(contents), sent_(sent),
      root_(target.connection->screen().root), depth_(target.depth), format_(format),
      window_(xcb_generate_id(connection_))
{
    sent_.sent(xcb_render_create_picture(connection_, window_, target.window, format_, 0, nullptr)
                   .sequence);
    gathered_.reserve(clipAtMost);
    clip_.reserve(clipAtMost);
    shown_.reserve(clipAtMost);
    // The pool never outgrows this room, so adding a pixmap moves no Target that a pointer refers
    // to.
    targets_.reserve(poolSize);
}

ServerScale::~ServerScale()
{
    // Records its requests in sent_, which must therefore still exist here.
    freeTargets();
    if (pixmap_) {
        xcb_render_free_picture(connection_, image_);
        xcb_free_pixmap(connection_, pixmap_);
    }
    if (contents_.open())  // else the server freed it with the window
        xcb_render_free_picture(connection_, window_);
}

std::uint32_t ServerScale::pixmapFor(int width, int height)
{
    // The same size keeps the pixmap with its pixels and leaves fresh_ alone, so the caller need
    // only put the damage into it.
    if (pixmap_ && imageSize_.width == width && imageSize_.height == height)
        return pixmap_;
    if (pixmap_) {
        sent_.sent(xcb_render_free_picture(connection_, image_).sequence);
        sent_.sent(xcb_free_pixmap(connection_, pixmap_).sequence);
    }
    // Made on the root, as the shared-memory pixmaps are, so that it outlives the window.
    pixmap_ = xcb_generate_id(connection_);
    image_ = xcb_generate_id(connection_);
    sent_.sent(xcb_create_pixmap(connection_, depth_, pixmap_, root_,
                                 static_cast<std::uint16_t>(width),
                                 static_cast<std::uint16_t>(height))
                   .sequence);
    // Pixels past the image's edges repeat its edge's, so that bilinear blends no black in.
    const std::uint32_t repeat = XCB_RENDER_REPEAT_PAD;
    sent_.sent(xcb_render_create_picture(connection_, image_, pixmap_, format_,
                                         XCB_RENDER_CP_REPEAT, &repeat)
                   .sequence);
    imageSize_ = {width, height};
    // No real client size equals this empty one, so the next show() sets the transform and filter
    // on the new picture and drops the pool, whose owed rectangles are in the old image's
    // coordinates.
    windowSize_ = {};
    fresh_ = true;
    return pixmap_;
}

void ServerScale::scaleTo(present::Size window)
{
    windowSize_ = window;
    // clipFor() reads filter_ too, so the damage is widened by the same rule the server draws
    // with.
    filter_ = present::filterFor(imageSize_.width, imageSize_.height, window.width, window.height);
    const xcb_render_fixed_t one = fixed(1, 1);
    // RENDER maps destination pixels back to source ones, hence image over window: 800 shown at
    // 1600 gives 32768, half an image pixel per window pixel. Neither window side may be 0.
    const xcb_render_transform_t toImage{fixed(imageSize_.width, window.width),
                                         0,
                                         0,
                                         0,
                                         fixed(imageSize_.height, window.height),
                                         0,
                                         0,
                                         0,
                                         one};
    sent_.sent(xcb_render_set_picture_transform(connection_, image_, toImage).sequence);
    const std::string_view name =
        filter_ == present::StretchFilter::nearest ? "nearest" : "bilinear";
    sent_.sent(xcb_render_set_picture_filter(connection_, image_,
                                             static_cast<std::uint16_t>(name.size()), name.data(),
                                             0, nullptr)
                   .sequence);
}

ServerScale::Shown ServerScale::show(std::span<const present::Rect> damage, present::Size window)
{
    const present::Rect image{0, 0, imageSize_.width, imageSize_.height};
    const bool resized = window.width != windowSize_.width || window.height != windowSize_.height;
    if (resized) {
        scaleTo(window);
        freeTargets();  // the pool is of the window's size
    }
    // The caller's damage is relative to the previous frame, which a new image pixmap or a new
    // window size leaves nothing valid of, so the whole image is drawn.
    const bool whole = fresh_ || resized;
    fresh_ = false;
    // May view the local `image`, so this span must not leave the function; the result carries
    // shown_ instead.
    const std::span<const present::Rect> changes =
        whole ? std::span<const present::Rect>(&image, 1) : damage;
    // Comes after freeTargets(), so that a pixmap made here has the new window size.
    Target* target = presented_ ? idleTarget() : nullptr;
    // With no target the frame goes straight to the window, and each pool pixmap owes its changes.
    owe(changes, target);
    if (!target)
        return {.bytes = composite(changes, window_), .pixmap = 0, .changed = {}};
    // Overlaps between old and new changes do no harm: both are drawn from the current image, and
    // the source operator overwrites.
    changes_.assign(target->owed.begin(), target->owed.end());
    changes_.insert(changes_.end(), changes.begin(), changes.end());
    target->owed.clear();
    const std::size_t bytes = composite(changes_, target->picture);
    // Nothing was drawn, so the pixmap stays idle; marked busy without being presented, it would
    // get no idle event to free it.
    if (bytes == 0)
        return {};
    target->busy = true;
    // composite() left shown_ covering the owed rectangles as well. Its requests already carry
    // their own copy of the clip, so the lists can be refilled.
    clipFor(changes);  // the window needs only this frame's changes from it
    // `changed` views shown_ and holds until the next show().
    return {.bytes = bytes, .pixmap = target->pixmap, .changed = shown_};
}

bool ServerScale::released(std::uint32_t pixmap)
{
    for (Target& target : targets_)
        if (target.pixmap == pixmap) {
            target.busy = false;
            return true;
        }
    return false;
}

ServerScale::Target* ServerScale::idleTarget()
{
    for (Target& target : targets_)
        if (!target.busy)
            return &target;
    // Sends show() to the window instead of waiting for a pixmap to come back.
    if (targets_.size() == poolSize)
        return nullptr;
    // Made on the root, as the image's pixmap is; its pixels are unknown, so it owes the whole.
    const std::uint32_t pixmap = xcb_generate_id(connection_);
    const std::uint32_t picture = xcb_generate_id(connection_);
    sent_.sent(xcb_create_pixmap(connection_, depth_, pixmap, root_,
                                 static_cast<std::uint16_t>(windowSize_.width),
                                 static_cast<std::uint16_t>(windowSize_.height))
                   .sequence);
    sent_.sent(
        xcb_render_create_picture(connection_, picture, pixmap, format_, 0, nullptr).sequence);
    std::vector<present::Rect> owed{{0, 0, imageSize_.width, imageSize_.height}};
    // owe() leaves at most 16 rectangles here, so a frame may add 16 more before the vector has to
    // grow.
    owed.reserve(2 * clipAtMost);
    return &targets_.emplace_back(Target{pixmap, picture, false, std::move(owed)});
}

void ServerScale::freeTargets()
{
    // Present may still hold one; the server keeps it until then, and its idle event is ignored.
    for (const Target& target : targets_) {
        sent_.sent(xcb_render_free_picture(connection_, target.picture).sequence);
        sent_.sent(xcb_free_pixmap(connection_, target.pixmap).sequence);
    }
    targets_.clear();
}

void ServerScale::owe(std::span<const present::Rect> changes, const Target* drawn)
{
    for (Target& target : targets_) {
        // show() draws this frame's changes into that pixmap itself.
        if (&target == drawn)
            continue;
        target.owed.insert(target.owed.end(), changes.begin(), changes.end());
        if (target.owed.size() > clipAtMost) {
            // Goes through gathered_ because gatherHulls() clears its output first. 16 owed and 4
            // new make 20, joined into 10; the extra area only redraws current pixels.
            gatherHulls(target.owed, clipAtMost, gathered_);
            target.owed.assign(gathered_.begin(), gathered_.end());
        }
    }
}

present::Rect ServerScale::clipFor(std::span<const present::Rect> changes)
{
    gatherHulls(changes, clipAtMost, gathered_);
    clip_.clear();
    shown_.clear();
    present::Rect drawn{};
    for (const present::Rect& changed : gathered_) {
        const present::Rect shown = scaledDamage(changed, imageSize_, windowSize_, filter_);
        // A rectangle that is empty, or clamped away outside the window, adds nothing to the clip.
        if (shown.width <= 0 || shown.height <= 0)
            continue;
        clip_.push_back({static_cast<std::int16_t>(shown.x), static_cast<std::int16_t>(shown.y),
                         static_cast<std::uint16_t>(shown.width),
                         static_cast<std::uint16_t>(shown.height)});
        shown_.push_back(shown);
        // The first rectangle starts the hull as it is, so the empty initial value never enters
        // it.
        drawn = clip_.size() == 1 ? shown : hull(drawn, shown);
    }
    return drawn;
}

std::size_t ServerScale::composite(std::span<const present::Rect> changes, std::uint32_t picture)
{
    const present::Rect drawn = clipFor(changes);
    // An empty clip sends neither request, and the 0 tells show() that nothing was drawn.
    if (clip_.empty())
        return 0;
    // The clip stays on the picture between requests, so it is set anew before each composite.
    sent_.sent(xcb_render_set_picture_clip_rectangles(connection_, picture, 0, 0,
                                                      static_cast<std::uint32_t>(clip_.size()),
                                                      clip_.data())
                   .sequence);
    // Source and destination share one origin because the transform applies to source coordinates:
    // each window pixel then samples the same spot in a partial redraw as in a whole one. The hull
    // bounds the area and the clip keeps the gaps in it untouched.
    sent_.sent(xcb_render_composite(
                   connection_, XCB_RENDER_PICT_OP_SRC, image_, XCB_NONE, picture,
                   static_cast<std::int16_t>(drawn.x), static_cast<std::int16_t>(drawn.y), 0, 0,
                   static_cast<std::int16_t>(drawn.x), static_cast<std::int16_t>(drawn.y),
                   static_cast<std::uint16_t>(drawn.width),
                   static_cast<std::uint16_t>(drawn.height))
                   .sequence);
    return requestBytes(clip_.size());
}

std::size_t ServerScale::largestRequest()
{
    // 12 + 8 * 16 + 36 = 176 bytes, an upper bound because clipFor() gathers to at most clipAtMost
    // rectangles.
    return requestBytes(clipAtMost);
}

}  // namespace windowing
