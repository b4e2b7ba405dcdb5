/*
 * Streams sizes as width x height, and puts a rectangle's corner in brackets before its size, so
 * failed comparisons show readable numbers.
 */
#include "geometry_printers.h"

#include <present/geometry.h>

#include <window_system.h>

#include <ostream>

void present::PrintTo(const Size& size, std::ostream* out)
{
    *out << size.width << "x" << size.height;
}

void present::PrintTo(const Rect& rect, std::ostream* out)
{
    *out << "(" << rect.x << ", " << rect.y << ") " << rect.width << "x" << rect.height;
}

void windowing::PrintTo(const ClientSize& size, std::ostream* out)
{
    *out << size.width << "x" << size.height;
}
