// Stands in for the platform's window class registry: a class is a name and a window procedure,
// looked up by name (without regard to ASCII case) or by the atom RegisterClassExW returned.
// Styles, icons, cursors, brushes, menus and extra bytes are accepted and ignored; classes are
// never unregistered.
#pragma once

#include <windows.h>

#include <string>

namespace user32 {

// A registered class, kept in the process's state.
struct WindowClass {
    std::wstring name;  // folded to lower case
    WNDPROC procedure;
};

// Returns the window procedure of the class named `name` (a string or an atom); nullptr if the
// class is not registered.
WNDPROC findClassProcedure(LPCWSTR name);

}  // namespace user32
