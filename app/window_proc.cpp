// The main window's procedure: a resize re-aims the projection, destruction ends the program, and
// key presses run the keyboard commands.
#include "app.h"
#include "renderer.h"

LRESULT CALLBACK mainWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        applyProjection(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_KEYDOWN:
        runKeyCommand(wParam);
        break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}
