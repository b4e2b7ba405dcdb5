/*
 * Brings up the program's window, then its device and projection, in the constructor, and takes
 * device and window down in the destructor.
 */
#include "headless_viewer.h"

#include "app.h"
#include "renderer.h"

#include <cstdlib>

HeadlessViewer::HeadlessViewer()
{
    // Set before the window and device calls so that these see both values; the 1 replaces a value
    // already in the environment.
    setenv("CONEVIEW_WINDOW_SYSTEM", "headless", 1);
    setenv("CONEVIEW_PRESENT_INTERVAL", "immediate", 1);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(WNDCLASSEXW);
    wc.lpfnWndProc = mainWindowProc;
    wc.lpszClassName = L"WindowClass";
    RegisterClassExW(&wc);  // fails harmlessly when it is registered already
    window_ = CreateWindowExW(0, L"WindowClass", L"Our Direct3D Program", WS_OVERLAPPEDWINDOW, 0, 0,
                              800, 600, NULL, NULL, NULL, NULL);
    if (window_ == NULL)
        return;
    ShowWindow(window_, SW_SHOWDEFAULT);
    setupDevice(window_);
    applyProjection(800, 600);
}

HeadlessViewer::~HeadlessViewer()
{
    // The device goes before the window it was set up on.
    releaseDevice();
    if (window_ != NULL)
        DestroyWindow(window_);
}

bool HeadlessViewer::ready() const
{
    // device is the program's own global, not a member.
    return window_ != NULL && device != NULL;
}
