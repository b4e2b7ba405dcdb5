// The registry of window classes, looked up by name or by the atom RegisterClassExW returned.
#pragma once

#include <windows.h>

namespace user32 {

// Returns the window procedure of the class named `name` (a string or an atom); nullptr if the
// class is not registered.
WNDPROC findClassProcedure(LPCWSTR name);

}  // namespace user32
