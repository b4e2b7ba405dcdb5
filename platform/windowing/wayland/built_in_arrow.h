// The arrow the Wayland driver shows where no cursor theme has one (none is installed, or the
// themes found are broken): drawn here, so that no library has to read a theme to make one. Only
// the arrow; every other cursor shows it too.
#pragma once

#include "xcursor_file.h"

namespace windowing {

// The arrow for a theme's nominal cursor size: black with a white edge, its hot spot at its tip,
// drawn a whole number of times larger for every 24 of the size (1 to 8 times).
CursorImage builtInArrow(int size);

}  // namespace windowing
