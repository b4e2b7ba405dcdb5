// The recording window and event helpers shared by the window layer's tests.
#include "test_window.h"

#include "headless/headless.h"

#include <window_id.h>

namespace test {

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. The stream
// keeps its hexadecimal mode until std::dec resets it.
void PrintTo(const Received& r, std::ostream* out)
{
    *out << "{hwnd " << r.hwnd << ", msg 0x" << std::hex << r.message << ", w 0x" << r.wParam
         << ", l 0x" << r.lParam << std::dec << "}";
}

void WindowTest::SetUp()
{
    // A second registration in the same process fails as a duplicate, which is fine here.
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.lpszClassName = className;
    RegisterClassExW(&wc);
    // The record and the answer are static, because the window procedure has no fixture object to
    // reach. They outlive a test and must be reset before the next.
    received_.clear();
    answer_.reset();
}

void WindowTest::TearDown()
{
    // The list may include windows the test has already destroyed; DestroyWindow refuses such
    // handles.
    for (HWND hwnd : created_)
        DestroyWindow(hwnd);
    // Destroying leaves a quit pending, which would otherwise reach the next test.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

HWND WindowTest::createWindow()
{
    const HWND hwnd = CreateWindowExW(0, className, title, WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                      nullptr, nullptr, nullptr, nullptr);
    created_.push_back(hwnd);
    return hwnd;
}

void WindowTest::answer(UINT message, LRESULT result)
{
    answer_ = {message, result};
}

std::vector<Received> WindowTest::takeReceived()
{
    return std::exchange(received_, {});
}

// PeekMessageW also delivers waiting sent messages, so procedures may run in here. A pending
// WM_QUIT is part of the result.
std::vector<MSG> WindowTest::takePosted()
{
    std::vector<MSG> posted;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        posted.push_back(msg);
    return posted;
}

WPARAM WindowTest::runUntilQuit()
{
    MSG msg{};
    while (msg.message != WM_QUIT) {
        // PeekMessageW does not wait, so an empty queue is reported as a failure instead of
        // looping forever.
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            ADD_FAILURE() << "the queue ran dry before WM_QUIT";
            return 0;
        }
    }
    return msg.wParam;
}

void inject(HWND hwnd, windowing::WindowEvent event)
{
    event.window = user32::windowId(hwnd);
    // A failed assertion leaves just this helper, so nothing is injected but the calling test goes
    // on.
    ASSERT_NE(event.window, 0u) << "a live window";
    windowing::headless::inject(event);
}

void injectKey(HWND hwnd, const Key& key)
{
    inject(hwnd, {.kind = windowing::WindowEvent::Kind::key,
                  .key = {key.keysym, key.pressed, key.repeated, key.alt, key.shift}});
}

LRESULT CALLBACK WindowTest::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded first, so that messages with a prepared answer show up too. Answering WM_DESTROY
    // would skip the quit below.
    received_.push_back({hwnd, message, wParam, lParam});
    if (answer_ && answer_->first == message)
        return answer_->second;
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace test
