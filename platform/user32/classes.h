// Stands in for the platform's window class registry: a class is a name and a window procedure,
// looked up by name (without regard to ASCII case) or by the atom RegisterClassExW returned.
// Styles, icons, cursors, brushes, menus and extra bytes are accepted and ignored; classes are
// never unregistered.
#pragma once

#include <windows.h>

namespace user32 {

// Returns the window procedure of the class named `name` (a string or an atom); nullptr if the
// class is not registered.
WNDPROC findClassProcedure(LPCWSTR name);

}  // namespace user32
