// The program's main window and device as WinMain makes them, on the headless window system and
// presenting without waiting, for tools and benchmarks that run the program's own functions
// without its message loop.
#pragma once

#include <windows.h>

class HeadlessViewer {
public:
    HeadlessViewer();
    ~HeadlessViewer();
    HeadlessViewer(const HeadlessViewer&) = delete;
    HeadlessViewer& operator=(const HeadlessViewer&) = delete;

    // Tells whether the window and the device exist.
    bool ready() const;
    HWND window() const { return window_; }

private:
    HWND window_;
};
