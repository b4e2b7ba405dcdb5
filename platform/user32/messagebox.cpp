// Stands in for MessageBoxW: the message always goes to stderr as one line (with why no box shows
// where no window system could be had), and a box shows only where the window system in use shows
// windows to a person. Only an OK button; the type picks the icon alone.
#include "text.h"
#include "window.h"

#include <string>

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    using namespace user32;
    const std::string caption = lpCaption ? toUtf8(lpCaption) : "Error";
    const std::string text = toUtf8(lpText);
    const Window* owner = findWindow(hWnd);
    windowing::showMessageBox(caption, text, (uType & MB_ICONERROR) != 0,
                              owner ? owner->system.id() : 0);
    return IDOK;
}
