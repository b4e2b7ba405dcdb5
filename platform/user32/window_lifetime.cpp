// Stands in for the platform's top-level windows: creating and destroying them and their client
// rectangles. Each HWND names an entry of a handle table and owns a hidden window of the window
// system that is its client area. The frame is drawn by the window manager, the compositor, or the
// window layer's own title bar where a Wayland compositor draws none. There are no child windows,
// no window long values, no non-client messages beyond creation and destruction, and no painting
// messages.
#include "window.h"

#include "classes.h"
#include "events.h"
#include "process.h"
#include "queue.h"
#include "text.h"

#include <window_id.h>

#include <algorithm>
#include <type_traits>

namespace user32 {
namespace {

// The frame the platform draws around a client area: borders and a caption.
constexpr int frameSide = 8;
constexpr int frameBottom = 8;
constexpr int frameTop = 31;

// The outer size used when the application leaves the size to the system.
constexpr int defaultOuterWidth = 800;
constexpr int defaultOuterHeight = 600;

struct OuterRect {
    int x;
    int y;
    int width;
    int height;
};

// Every live window of the process.
HandleTable<Window>& table()
{
    return process().windows;
}

// Converts between HWNDs and the table's handle values.
std::uintptr_t handleValue(HWND hwnd)
{
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

HWND toHwnd(std::uintptr_t value)
{
    return reinterpret_cast<HWND>(value);
}

// Turns CW_USEDEFAULT into the given fallback.
int orDefault(int value, int fallback)
{
    return value == CW_USEDEFAULT ? fallback : value;
}

// Computes the client extent left inside an outer extent once the frame is taken off.
int clientExtent(int outer, int frame)
{
    return std::max(outer - frame, 1);
}

// Opens the window system's window that is the client area of a window with the given outer
// rectangle. Its position is that of the frame: the window manager keeps the frame's top-left
// corner there, where the window system lets a program place its windows.
std::unique_ptr<Window> openWindow(WNDPROC procedure, LPCWSTR title, DWORD style, OuterRect outer)
{
    const int width = clientExtent(orDefault(outer.width, defaultOuterWidth), 2 * frameSide);
    const int height =
        clientExtent(orDefault(outer.height, defaultOuterHeight), frameTop + frameBottom);
    windowing::WindowRequest request{.title = toUtf8(title),
                                     .size = {width, height},
                                     .position = std::nullopt,
                                     .resizable = (style & WS_THICKFRAME) != 0};
    if (outer.x != CW_USEDEFAULT && outer.y != CW_USEDEFAULT)
        request.position = std::pair{outer.x, outer.y};
    const windowing::WindowId id = windowing::createWindow(request);
    if (id == 0)
        return nullptr;
    return std::make_unique<Window>(Window{.system = SystemWindow(id),
                                           .procedure = procedure,
                                           .size = {SIZE_RESTORED, width, height},
                                           .visible = false,
                                           .destroying = false});
}

// Removes a window and the messages posted to it; the window system's window closes with it.
void discard(HWND hwnd)
{
    const std::unique_ptr<Window> window = table().remove(handleValue(hwnd));
    dropPostedMessages(hwnd);
}

// Sends the messages the platform sends while it creates a window; false when the window
// refused to be created or destroyed itself on the way.
bool announceCreation(HWND hwnd)
{
    if (!SendMessageW(hwnd, WM_NCCREATE, 0, 0)) {
        discard(hwnd);
        return false;
    }
    if (SendMessageW(hwnd, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(hwnd);
        return false;
    }
    const Window* window = findWindow(hwnd);
    if (!window)
        return false;
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, window->size.lParam());
    return IsWindow(hwnd);
}

}  // namespace

Window* findWindow(HWND hwnd)
{
    return table().find(handleValue(hwnd));
}

HWND windowFromSystemId(windowing::WindowId id)
{
    for (const std::uintptr_t value : table().handles()) {
        const Window* window = table().find(value);
        if (window->system.id() == id)
            return toHwnd(value);
    }
    return nullptr;
}

std::vector<HWND> liveWindows()
{
    std::vector<HWND> windows;
    for (const std::uintptr_t value : table().handles())
        windows.push_back(toHwnd(value));
    return windows;
}

static_assert(std::is_same_v<windowing::WindowId, std::uint32_t>, "window_id.h's id type");

std::uint32_t windowId(HWND window)
{
    const Window* live = findWindow(window);
    return live ? live->system.id() : 0;
}

bool updateSize(Window& window, const SizeState& next)
{
    const bool changed = next.kind != window.size.kind || next.lParam() != window.size.lParam();
    window.size = next;
    return changed;
}

}  // namespace user32

HWND WINAPI CreateWindowExW(DWORD, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X,
                            int Y, int nWidth, int nHeight, HWND, HMENU, HINSTANCE, LPVOID)
{
    using namespace user32;
    const WNDPROC procedure = findClassProcedure(lpClassName);
    if (!procedure)
        return nullptr;
    std::unique_ptr<Window> window =
        openWindow(procedure, lpWindowName, dwStyle, {X, Y, nWidth, nHeight});
    const HWND hwnd = window ? toHwnd(table().add(std::move(window))) : nullptr;
    return hwnd && announceCreation(hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hWnd)
{
    using namespace user32;
    Window* window = findWindow(hWnd);
    if (!window || window->destroying)
        return FALSE;
    window->destroying = true;
    SendMessageW(hWnd, WM_DESTROY, 0, 0);
    SendMessageW(hWnd, WM_NCDESTROY, 0, 0);
    discard(hWnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hWnd)
{
    return user32::findWindow(hWnd) ? TRUE : FALSE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect)
{
    const user32::Window* window = user32::findWindow(hWnd);
    if (!window || !lpRect)
        return FALSE;
    const bool minimised = window->size.kind == SIZE_MINIMIZED;
    *lpRect = {0, 0, minimised ? 0 : window->size.width, minimised ? 0 : window->size.height};
    return TRUE;
}
