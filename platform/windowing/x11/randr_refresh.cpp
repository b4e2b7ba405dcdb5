/*
 * Finds a window's refresh rate by asking the X server, with a blocking round trip for each
 * question. The window's size and its origin on the root give a centre point, and each CRTC that
 * shows a mode is then offered to RateUnderWindow, which settles on one rate. A missing reply for
 * the window or the screen resources ends the search with no rate, while a missing CRTC reply
 * skips just that CRTC. RefreshWatch keeps the resulting period and repeats the search when the
 * connection's placement count has moved.
 */
#include "randr_refresh.h"

#include "x11_connection.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <span>

namespace windowing {

using present::PresentBackend;
using present::refreshPeriodAt;

namespace {

// Tells whether the server has RandR 1.3 (which reads the current modes without probing
// the monitors).
bool hasRandr13(xcb_connection_t* connection)
{
    // The connection owns this reply and caches it, so it stays a raw pointer and must not be
    // freed, unlike the replies held in Reply.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    const Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 3), nullptr));
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 3));
}

}  // namespace

std::optional<double> modeRefreshRate(const ModeTimings& mode)
{
    if (mode.dotClock == 0 || mode.htotal == 0 || mode.vtotal == 0)
        return std::nullopt;
    // For example, 148500000 / (2200 × 1125) = 60 Hz. The cast comes before the multiplication
    // because two 16-bit totals multiplied as int could overflow.
    double rate =
        static_cast<double>(mode.dotClock) / (static_cast<double>(mode.htotal) * mode.vtotal);
    if (mode.interlaced)
        rate *= 2;
    if (mode.doubleScanned)
        rate /= 2;
    return rate;
}

RootArea windowOnRoot(const xcb_get_geometry_reply_t& geometry,
                      const xcb_translate_coordinates_reply_t& origin)
{
    return {origin.dst_x, origin.dst_y, geometry.width, geometry.height};
}

RateUnderWindow::RateUnderWindow(const RootArea& window)
    : centreX_(window.x + window.width / 2), centreY_(window.y + window.height / 2)
{
}

void RateUnderWindow::offer(const CrtcShown& crtc)
{
    const RootArea& shown = crtc.area;
    // The far edges are exclusive, so side-by-side CRTCs never both match: with one spanning 0 to
    // 1919 and the next starting at 1920, a centre at 1920 belongs to the second.
    const bool underCentre = shown.x <= centreX_ && centreX_ < shown.x + shown.width &&
                             shown.y <= centreY_ && centreY_ < shown.y + shown.height;
    // Where CRTCs overlap, as mirrored ones do, the first with a known rate is kept.
    if (crtc.rate && underCentre && !under_)
        under_ = crtc.rate;
    // An unknown rate leaves this empty, so a later CRTC can still fill it.
    if (!first_)
        first_ = crtc.rate;
}

std::optional<double> randrRefreshRate(xcb_connection_t* connection, std::uint32_t window)
{
    if (!hasRandr13(connection))
        return std::nullopt;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr));
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, geometry->root),
            nullptr));
    if (!origin || !resources)
        return std::nullopt;
    // Both spans point into the memory of the resources reply, which must outlive the loop below.
    const std::span crtcs(xcb_randr_get_screen_resources_current_crtcs(resources.get()),
                          xcb_randr_get_screen_resources_current_crtcs_length(resources.get()));
    const std::span modes(xcb_randr_get_screen_resources_current_modes(resources.get()),
                          xcb_randr_get_screen_resources_current_modes_length(resources.get()));
    RateUnderWindow choice(windowOnRoot(*geometry, *origin));
    for (const xcb_randr_crtc_t crtc : crtcs) {
        const Reply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
            connection, xcb_randr_get_crtc_info(connection, crtc, resources->config_timestamp),
            nullptr));
        // A CRTC that is switched off has no mode.
        if (!info || info->mode == XCB_NONE)
            continue;
        std::optional<double> rate;
        for (const xcb_randr_mode_info_t& mode : modes)
            if (mode.id == info->mode)
                rate = modeRefreshRate({mode.dot_clock, mode.htotal, mode.vtotal,
                                        (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE) != 0,
                                        (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN) != 0});
        choice.offer({{info->x, info->y, info->width, info->height}, rate});
    }
    return choice.rate();
}

RefreshWatch::RefreshWatch(const X11Connection& connection, std::uint32_t window)
    : connection_(connection), window_(window), readAt_(connection.placementChanges()),
      period_(refreshPeriodAt(randrRefreshRate(connection.xcb(), window)))
{
}

PresentBackend::Clock::duration RefreshWatch::period() const
{
    if (readAt_ != connection_.placementChanges()) {
        // The count is taken before the round trips, so a change counted during them makes the
        // next call read again. The constructor keeps the same order through the members'
        // declaration order.
        readAt_ = connection_.placementChanges();
        period_ = refreshPeriodAt(randrRefreshRate(connection_.xcb(), window_));
    }
    return period_;
}

}  // namespace windowing
