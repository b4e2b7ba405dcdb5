// Stands in for MessageBoxW: the message always goes to stderr as one line, and a box shows only
// where the window system in use shows windows to a person. Only an OK button; the type picks the
// icon alone.
#include "text.h"
#include "window.h"

#include <cstdio>
#include <string>

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    using namespace user32;
    const std::string caption = lpCaption ? toUtf8(lpCaption) : "Error";
    const std::string text = toUtf8(lpText);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    const Window* owner = findWindow(hWnd);
    present::showMessageBox(caption, text, (uType & MB_ICONERROR) != 0,
                            owner ? owner->system.id() : 0);
    return IDOK;
}
