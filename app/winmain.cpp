// The program's entry: register the window class, open the main window, bring up the device, then
// alternate between handling every queued message and drawing one frame until the window is gone.
#include "app.h"
#include "renderer.h"

// Tells the user why the program cannot go on.
static int fail(LPCWSTR reason)
{
    MessageBoxW(NULL, reason, L"Our Direct3D Program", MB_OK | MB_ICONERROR);
    return 1;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    (void)hPrevInstance;
    (void)lpCmdLine;

    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = mainWindowProc;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursorW(NULL, IDC_ARROW);
    wc.lpszClassName = L"WindowClass";
    RegisterClassExW(&wc);

    HWND hWnd = CreateWindowExW(0, L"WindowClass", L"Our Direct3D Program", WS_OVERLAPPEDWINDOW, 0,
                                0, 800, 600, NULL, NULL, hInstance, NULL);
    if (hWnd == NULL)
        return fail(L"The window could not be created.");
    ShowWindow(hWnd, nCmdShow);

    setupDevice(hWnd);
    if (device == NULL) {
        releaseDevice();
        DestroyWindow(hWnd);
        return fail(L"The Direct3D device could not be created.");
    }
    applyProjection(800, 600);

    MSG msg = {};
    while (TRUE) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (msg.message == WM_QUIT)
            break;
        drawFrame();
    }

    releaseDevice();
    return (int)msg.wParam;
}
