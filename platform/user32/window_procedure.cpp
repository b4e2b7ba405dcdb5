// Stands in for the platform's calls into window procedures: SendMessageW calls the procedure
// at once, DefWindowProcW does what the platform does by default for the messages this layer
// sends. There is no cross-thread sending and no default painting or non-client handling.
#include "keys.h"
#include "window.h"

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    const user32::Window* window = user32::findWindow(hWnd);
    return window ? window->procedure(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    switch (Msg) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window, as the system menu's Close does.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & user32::keyAltDownBit))
            SendMessageW(hWnd, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}
