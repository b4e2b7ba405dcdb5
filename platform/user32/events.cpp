#include "events.h"

#include "keys.h"
#include "queue.h"
#include "window.h"

#include <window_system.h>

namespace user32 {
namespace {

// Picks the key message for a press or release. The system variant is for Alt itself, keys
// pressed while Alt is held, and F10, which the platform reserves for the menu bar.
UINT keyMessage(const Key& key, bool pressed, bool alt)
{
    if (alt || key.virtualKey == VK_MENU || key.virtualKey == VK_F10)
        return pressed ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    return pressed ? WM_KEYDOWN : WM_KEYUP;
}

// Builds a key message's lParam: repeat count 1, scan code, extended, Alt and transition bits.
LPARAM keyLParam(const Key& key, bool pressed, bool repeated, bool alt)
{
    DWORD bits = 1 | static_cast<DWORD>(key.scanCode) << 16;
    if (key.extended)
        bits |= keyExtendedBit;
    if (alt)
        bits |= keyAltDownBit;
    if (repeated || !pressed)
        bits |= keyWasDownBit;
    if (!pressed)
        bits |= keyReleasedBit;
    return static_cast<LPARAM>(bits);
}

// Posts the key message for a key press or release in one of the windows.
void onKey(const SDL_KeyboardEvent& event)
{
    const HWND hwnd = windowFromSdlId(event.windowID);
    const std::optional<Key> key = keyFromSdl(event.keysym.sym);
    if (!hwnd || !key)
        return;
    const bool pressed = event.state == SDL_PRESSED;
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    const bool shifted = (event.keysym.mod & KMOD_SHIFT) != 0;
    postMessage(hwnd, keyMessage(*key, pressed, alt), key->virtualKey,
                keyLParam(*key, pressed, event.repeat != 0, alt), shifted);
}

// Records the window's new size state and queues WM_SIZE when what it reports changed.
void reportSize(HWND hwnd, Window& window, const SizeState& next)
{
    if (updateSize(window, next))
        queueSentMessage(hwnd, WM_SIZE, next.kind, next.lParam());
}

// Reports a new client size in the window's current state.
void onResized(HWND hwnd, Window& window, int width, int height)
{
    SizeState next = window.size;
    next.width = width;
    next.height = height;
    reportSize(hwnd, window, next);
}

// Reports a change between restored, minimised and maximised at the current size.
void onStateChanged(HWND hwnd, Window& window, WPARAM kind)
{
    SizeState next = window.size;
    next.kind = kind;
    reportSize(hwnd, window, next);
}

// Queues the messages for a change to one of the windows.
void onWindowEvent(const SDL_WindowEvent& event)
{
    const HWND hwnd = windowFromSdlId(event.windowID);
    Window* window = findWindow(hwnd);
    if (!window)
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        onResized(hwnd, *window, event.data1, event.data2);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        onStateChanged(hwnd, *window, SIZE_MINIMIZED);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        onStateChanged(hwnd, *window, SIZE_MAXIMIZED);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        onStateChanged(hwnd, *window, SIZE_RESTORED);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        queueSentMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// Asks every window to close when the process is told to quit (SIGINT, SIGTERM), so that
// quitting takes the same path as the close button. SDL reports a lost compositor as a request to
// quit too; that is a failure, not a close.
void onQuit()
{
    for (const HWND hwnd : liveWindows())
        present::leaveIfConnectionLost(findWindow(hwnd)->sdl.get());
    for (const HWND hwnd : liveWindows())
        queueSentMessage(hwnd, WM_CLOSE, 0, 0);
}

// Queues the messages one SDL event stands for.
void handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        onKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        onWindowEvent(event.window);
        break;
    case SDL_QUIT:
        onQuit();
        break;
    default:
        break;
    }
}

}  // namespace

void pumpEvents()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handleEvent(event);
}

}  // namespace user32
