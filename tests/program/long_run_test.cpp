// The real program headless for a long time: its message loop and drawFrame() frame after frame,
// with key presses every so often and now and then a resize or a minimise, while resident memory is
// sampled after a warm-up and at the end. Growth beyond a small slack means something piles up
// per frame, per key or per resize.
#include "program_fixture.h"

#include <unistd.h>

#include <array>
#include <fstream>
#include <iostream>
#include <utility>

// Sanitizer builds run fewer frames; CMake sets the count there.
#ifndef LONG_RUN_FRAMES
#define LONG_RUN_FRAMES 100000
#endif

// Read by AddressSanitizer at start-up when the test is built with it, ignored otherwise. Its
// quarantine keeps freed memory resident until it holds 256 MiB, which would look like growth.
extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
}

namespace {

constexpr int frames = LONG_RUN_FRAMES;
constexpr int warmUpFrames = 1000;
constexpr long slackBytes = 1 << 20;
constexpr int keyEvery = 37;              // frames
constexpr int resizeEvery = frames / 40;  // so that every run goes through the sizes ten times

long residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Every command key and a few others, in pairs that undo each other's camera moves, so that the
// camera comes back and the cone stays in view.
constexpr std::array<WPARAM, 16> keys = {VK_PRIOR, VK_NEXT, VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN,
                                         VK_F1,    VK_F2,   VK_F3,   VK_F4,    VK_F5, VK_F6,
                                         VK_F7,    'A',     VK_F10,  VK_SPACE};

// Client sizes the window is given in turn; minimised in between, as WM_SIZE reports it.
constexpr std::array<std::pair<WORD, WORD>, 4> sizes = {
    {{400, 300}, {1, 1}, {1920, 1080}, {784, 561}}};

// Takes, translates and dispatches every queued message, as WinMain does between frames.
void handleMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// What the user does before frame `frame`: now and then a key, more rarely a minimise followed by a
// resize.
void actBefore(HWND window, int frame)
{
    if (frame % keyEvery == 0) {
        const WPARAM key = keys[frame / keyEvery % keys.size()];
        PostMessageW(window, WM_KEYDOWN, key, 1);
        PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    }
    if (frame % resizeEvery == 0) {
        const auto [width, height] = sizes[frame / resizeEvery % sizes.size()];
        SendMessageW(window, WM_SIZE, SIZE_MINIMIZED, 0);
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
}

TEST_F(ProgramTest, ResidentMemoryStaysFlatOverManyFramesKeysAndResizes)
{
    long afterWarmUp = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        actBefore(window, frame);
        handleMessages();
        drawFrame();
        if (frame == warmUpFrames)
            afterWarmUp = residentBytes();
    }
    const long atEnd = residentBytes();

    RecordProperty("frames", frames);
    RecordProperty("resident_after_warm_up_kib", static_cast<int>(afterWarmUp / 1024));
    RecordProperty("resident_at_end_kib", static_cast<int>(atEnd / 1024));
    std::cout << frames << " frames; resident after " << warmUpFrames << " frames "
              << afterWarmUp / 1024 << " KiB, at the end " << atEnd / 1024 << " KiB\n";
    EXPECT_LE(atEnd - afterWarmUp, slackBytes);
    EXPECT_TRUE(IsWindow(window)) << "none of the keys may close the window";
}

}  // namespace
