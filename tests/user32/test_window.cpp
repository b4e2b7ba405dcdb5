// The recording window and SDL event helpers shared by the window layer's tests.
#include "test_window.h"

#include "window.h"

namespace test {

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
    received_.clear();
    answer_.reset();
}

void WindowTest::TearDown()
{
    for (HWND hwnd : created_)
        DestroyWindow(hwnd);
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

SDL_Window* sdlWindow(HWND hwnd)
{
    return user32::findWindow(hwnd)->sdl.get();
}

void pushWindowEvent(HWND hwnd, Uint8 event, int data1, int data2)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(sdlWindow(hwnd));
    e.window.event = event;
    e.window.data1 = data1;
    e.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushKey(HWND hwnd, bool pressed, SDL_Keycode key, Uint16 modifiers, bool repeat)
{
    SDL_Event e{};
    e.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(sdlWindow(hwnd));
    e.key.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    e.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

void pushQuit()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

LRESULT CALLBACK WindowTest::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    received_.push_back({hwnd, message, wParam, lParam});
    if (answer_ && answer_->first == message)
        return answer_->second;
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace test
