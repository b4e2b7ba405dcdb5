// Stands in for the platform's standard cursors: only the arrow exists, and the window system's
// driver shows it over every window, so its handle is a shared token that nothing draws with. No
// cursor resources.
#include <windows.h>

namespace {

// The object whose address is the arrow cursor's handle.
const char arrowCursor = 0;

}  // namespace

HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName)
{
    if (hInstance || lpCursorName != IDC_ARROW)
        return nullptr;
    return reinterpret_cast<HCURSOR>(const_cast<char*>(&arrowCursor));
}
