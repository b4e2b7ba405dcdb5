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
void onKey(HWND hwnd, const windowing::KeyEvent& event)
{
    const std::optional<Key> key = keyFromKeysym(event.keysym);
    if (!key)
        return;
    postMessage(hwnd, keyMessage(*key, event.pressed, event.alt), key->virtualKey,
                keyLParam(*key, event.pressed, event.repeated, event.alt), event.shift);
}

// Records the window's new size state and queues WM_SIZE when what it reports changed.
void reportSize(HWND hwnd, Window& window, const SizeState& next)
{
    if (updateSize(window, next))
        queueSentMessage(hwnd, WM_SIZE, next.kind, next.lParam());
}

// Reports a new client size in the window's current state.
void onResized(HWND hwnd, Window& window, windowing::ClientSize size)
{
    SizeState next = window.size;
    next.width = size.width;
    next.height = size.height;
    reportSize(hwnd, window, next);
}

// The WM_SIZE kind of each state a window system reports.
WPARAM sizeKind(windowing::WindowState state)
{
    switch (state) {
    case windowing::WindowState::minimised:
        return SIZE_MINIMIZED;
    case windowing::WindowState::maximised:
        return SIZE_MAXIMIZED;
    default:
        return SIZE_RESTORED;
    }
}

// Reports a change between restored, minimised and maximised at the current size.
void onStateChanged(HWND hwnd, Window& window, windowing::WindowState state)
{
    SizeState next = window.size;
    next.kind = sizeKind(state);
    reportSize(hwnd, window, next);
}

// Asks every window to close when the process is told to quit (SIGINT, SIGTERM), so that
// quitting takes the same path as the close button.
void onQuit()
{
    for (const HWND hwnd : liveWindows())
        queueSentMessage(hwnd, WM_CLOSE, 0, 0);
}

// Queues the messages one window-system event stands for.
void handleEvent(const windowing::WindowEvent& event)
{
    using Kind = windowing::WindowEvent::Kind;
    if (event.kind == Kind::quitRequested) {
        onQuit();
        return;
    }
    const HWND hwnd = windowFromSystemId(event.window);
    Window* window = findWindow(hwnd);
    if (!window)
        return;
    switch (event.kind) {
    case Kind::key:
        onKey(hwnd, event.key);
        break;
    case Kind::resized:
        onResized(hwnd, *window, event.size);
        break;
    case Kind::stateChanged:
        onStateChanged(hwnd, *window, event.state);
        break;
    case Kind::closeRequested:
        queueSentMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case Kind::quitRequested:
        break;
    }
}

}  // namespace

void pumpEvents()
{
    windowing::takeEvents(handleEvent);
}

}  // namespace user32
