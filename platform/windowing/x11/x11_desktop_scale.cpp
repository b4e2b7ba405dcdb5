#include "x11_desktop_scale.h"

#include "display_scale.h"

#include <string_view>

namespace windowing {

X11DesktopScale::X11DesktopScale(X11Connection& connection)
    : connection_(connection), fixed_(scaleSetting().has_value()),
      scale_(fixed_ ? *scaleSetting() : read())
{
    if (fixed_)
        return;
    // Our only selection on the root window: other clients' selections are their own.
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_.xcb(), connection_.screen().root, XCB_CW_EVENT_MASK,
                                 &events);
}

bool X11DesktopScale::follow(const xcb_property_notify_event_t& event)
{
    if (fixed_ || event.window != connection_.screen().root ||
        event.atom != XCB_ATOM_RESOURCE_MANAGER)
        return false;
    const double was = scale_;
    scale_ = read();
    return scale_ != was;
}

// The scale RESOURCE_MANAGER gives now; 1 where it gives none.
double X11DesktopScale::read() const
{
    xcb_connection_t* xcb = connection_.xcb();
    // The whole property: its length is given in 32-bit units.
    const Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        xcb,
        xcb_get_property(xcb, 0, connection_.screen().root, XCB_ATOM_RESOURCE_MANAGER,
                         XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
        nullptr));
    if (!property || property->type == XCB_NONE)
        return 1;  // no resources: a desktop that publishes no scale
    if (property->type != XCB_ATOM_STRING || property->format != 8) {
        reportScaleProblem("RESOURCE_MANAGER on the root window is not text; the scale stays 1");
        return 1;
    }
    const std::string_view resources(
        static_cast<const char*>(xcb_get_property_value(property.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(property.get())));
    const ScaleReading reading = scaleFromResources(resources);
    if (!reading.problem.empty())
        reportScaleProblem(reading.problem + "; the scale stays 1");
    return reading.scale.value_or(1);
}

}  // namespace windowing
