// The desktop's scale on X11, as toolkits read it: Xft.dpi in the root window's RESOURCE_MANAGER
// over 96, read at connection and again whenever the property changes (a PropertyNotify on the
// root window), or CONEVIEW_SCALE where it is set, which then holds. A value that is no scale, or a
// RESOURCE_MANAGER that is not text, leaves scale 1 and is said once on stderr. No XSETTINGS
// (Gdk/WindowScalingFactor), no per-monitor scales.
#pragma once

#include "x11_connection.h"

#include <xcb/xcb.h>

namespace windowing {

class X11DesktopScale {
public:
    // Reads the scale, and asks for the root window's property changes where it may change.
    explicit X11DesktopScale(X11Connection& connection);

    double scale() const { return scale_; }

    // Reads the scale again when the event is a change of RESOURCE_MANAGER; tells whether the
    // scale changed.
    bool follow(const xcb_property_notify_event_t& event);

private:
    double read() const;

    X11Connection& connection_;
    bool fixed_;  // CONEVIEW_SCALE holds it
    double scale_;
};

}  // namespace windowing
