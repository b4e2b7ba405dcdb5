// Stands in for MessageBoxW: the message always goes to stderr as one line, and a box shows only
// when a display a person can see is in use. Only an OK button; the type picks the icon alone.
#include "text.h"
#include "window.h"

#include <cstdio>
#include <string>

namespace user32 {
namespace {

// Picks the box's icon from the platform's type flags.
Uint32 boxFlags(UINT type)
{
    return (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
}

}  // namespace
}  // namespace user32

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType)
{
    using namespace user32;
    const std::string caption = lpCaption ? toUtf8(lpCaption) : "Error";
    const std::string text = toUtf8(lpText);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // After a failed attempt to open the display, another would only fail the same way.
    const present::VideoLease video =
        present::lastDisplayFailure().empty() ? present::VideoLease::open() : present::VideoLease();
    if (video.showsWindows()) {
        const Window* owner = findWindow(hWnd);
        SDL_ShowSimpleMessageBox(boxFlags(uType), caption.c_str(), text.c_str(),
                                 owner ? owner->sdl.get() : nullptr);
    }
    return IDOK;
}
