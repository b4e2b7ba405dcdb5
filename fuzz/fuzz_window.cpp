// Fuzzes the window layer: arbitrary SDL events (keys with any code, scan code, modifiers and
// repeat; size, minimise, maximise, restore and close notifications with any sizes; quit) pushed
// for up to three windows, interleaved with message drains, posted and dispatched messages,
// ShowWindow, DestroyWindow, new windows and handles that have gone stale. The window procedure
// records which windows it has heard from and insists that it is only ever called for a live window
// and that a window's first message is WM_NCCREATE. Every window is destroyed and the queues
// emptied at the end of each input, so LeakSanitizer sees whatever is left.
#include "fuzz_support.h"

#include <window.h>
#include <window_system.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

using fuzz::require;

constexpr LPCWSTR className = L"FuzzWindowClass";

// A window of the input: its handle, kept after it is destroyed so that it goes stale, and the id
// of its SDL window, so that events keep coming for it after it has gone.
struct Slot {
    HWND hwnd = nullptr;
    Uint32 sdlId = 0;
};

std::array<Slot, 3> slots;
std::vector<HWND> announced;  // the windows whose procedure has been called during this input

LRESULT CALLBACK recordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    require(IsWindow(hwnd), "messages only reach live windows");
    if (std::ranges::find(announced, hwnd) == announced.end()) {
        require(message == WM_NCCREATE, "a window's first message is WM_NCCREATE");
        announced.push_back(hwnd);
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

Slot& pickSlot(FuzzedDataProvider& input)
{
    return slots[input.ConsumeIntegralInRange<std::size_t>(0, slots.size() - 1)];
}

// A window of the input (live or stale), no window, the thread-messages-only value, or made up.
HWND pickHandle(FuzzedDataProvider& input)
{
    switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return nullptr;
    case 1:
        return reinterpret_cast<HWND>(-1);
    case 2:
        return reinterpret_cast<HWND>(input.ConsumeIntegral<std::uintptr_t>());
    default:
        return pickSlot(input).hwnd;
    }
}

// A size or coordinate: mostly ordinary, often zero, negative, at the edges of 16 bits or of int.
int awkwardExtent(FuzzedDataProvider& input)
{
    static constexpr std::array<int, 9> odd = {0,      1,       -1,      65535,        65536,
                                               100000, INT_MAX, INT_MIN, CW_USEDEFAULT};
    return input.ConsumeBool() ? input.PickValueInArray(odd)
                               : input.ConsumeIntegralInRange(0, 2000);
}

void createWindow(FuzzedDataProvider& input)
{
    Slot& slot = pickSlot(input);
    if (IsWindow(slot.hwnd))
        return;
    const DWORD style = input.ConsumeBool() ? WS_OVERLAPPEDWINDOW : WS_OVERLAPPED | WS_CAPTION;
    const int x = awkwardExtent(input), y = awkwardExtent(input);
    const int width = awkwardExtent(input), height = awkwardExtent(input);
    const HWND hwnd = CreateWindowExW(0, className, L"fuzz", style, x, y, width, height, nullptr,
                                      nullptr, nullptr, nullptr);
    if (const user32::Window* window = user32::findWindow(hwnd))
        slot = {hwnd, SDL_GetWindowID(window->sdl.get())};
}

// The SDL window id of one of the input's windows (maybe gone), or any id at all.
Uint32 pickSdlId(FuzzedDataProvider& input)
{
    return input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<Uint32>()
                                                   : pickSlot(input).sdlId;
}

void pushKey(FuzzedDataProvider& input)
{
    static constexpr std::array<SDL_Keycode, 16> keys = {
        SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_LEFT,   SDLK_RIGHT, SDLK_UP, SDLK_DOWN,
        SDLK_F1,     SDLK_F4,       SDLK_F5,     SDLK_F10,   SDLK_a,  SDLK_1,
        SDLK_LALT,   SDLK_RSHIFT,   SDLK_ESCAPE, SDLK_KP_5};
    SDL_Event event{};
    const bool pressed = input.ConsumeBool();
    event.type = pressed ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = pickSdlId(input);
    event.key.state = input.ConsumeIntegralInRange(0, 3) == 0 ? input.ConsumeIntegral<Uint8>()
                      : pressed                               ? SDL_PRESSED
                                                              : SDL_RELEASED;
    event.key.repeat = input.ConsumeIntegral<Uint8>();
    event.key.keysym.sym =
        input.ConsumeBool() ? input.PickValueInArray(keys) : input.ConsumeIntegral<SDL_Keycode>();
    event.key.keysym.scancode =
        static_cast<SDL_Scancode>(input.ConsumeIntegralInRange(0, SDL_NUM_SCANCODES - 1));
    event.key.keysym.mod = input.ConsumeIntegral<Uint16>();
    SDL_PushEvent(&event);
}

void pushWindowEvent(FuzzedDataProvider& input)
{
    static constexpr std::array<Uint8, 8> kinds = {
        SDL_WINDOWEVENT_RESIZED,   SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_MINIMIZED,
        SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED,     SDL_WINDOWEVENT_CLOSE,
        SDL_WINDOWEVENT_SHOWN,     SDL_WINDOWEVENT_FOCUS_GAINED};
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = pickSdlId(input);
    event.window.event = input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<Uint8>()
                                                                 : input.PickValueInArray(kinds);
    event.window.data1 = awkwardExtent(input);
    event.window.data2 = awkwardExtent(input);
    SDL_PushEvent(&event);
}

void pushQuit(FuzzedDataProvider&)
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

// Takes messages off the queue as a message loop does, with a filter of the input's choosing;
// bounded, since a message looked at but not removed comes back every time.
void drain(FuzzedDataProvider& input)
{
    const HWND filter = input.ConsumeBool() ? nullptr : pickHandle(input);
    const bool anyRange = input.ConsumeBool();
    const UINT first = anyRange ? 0 : input.ConsumeIntegralInRange<UINT>(0, WM_USER + 1);
    const UINT last = anyRange ? 0 : input.ConsumeIntegralInRange<UINT>(0, WM_USER + 1);
    const UINT remove = input.ConsumeIntegralInRange(0, 7) == 0 ? PM_NOREMOVE : PM_REMOVE;
    MSG msg{};
    for (int taken = 0; taken < 64 && PeekMessageW(&msg, filter, first, last, remove); ++taken) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A message of any kind, with any parameters, for any handle.
MSG madeUpMessage(FuzzedDataProvider& input)
{
    MSG msg{};
    msg.hwnd = pickHandle(input);
    msg.message = input.ConsumeBool() ? input.ConsumeIntegralInRange<UINT>(0, WM_USER + 1)
                                      : input.ConsumeIntegral<UINT>();
    msg.wParam = input.ConsumeIntegral<WPARAM>();
    msg.lParam = input.ConsumeIntegral<LPARAM>();
    return msg;
}

void post(FuzzedDataProvider& input)
{
    const MSG msg = madeUpMessage(input);
    PostMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void dispatch(FuzzedDataProvider& input)
{
    const MSG msg = madeUpMessage(input);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void show(FuzzedDataProvider& input)
{
    const HWND hwnd = pickHandle(input);
    ShowWindow(hwnd, input.ConsumeBool() ? input.ConsumeIntegralInRange(-1, 12)
                                         : input.ConsumeIntegral<int>());
}

void destroy(FuzzedDataProvider& input)
{
    const HWND hwnd = pickHandle(input);
    if (DestroyWindow(hwnd))
        require(!IsWindow(hwnd), "a destroyed window is gone");
}

using Operation = void (*)(FuzzedDataProvider&);
constexpr std::array<Operation, 10> operations = {
    createWindow, pushKey, pushWindowEvent, pushQuit, drain, post, dispatch, show, destroy, drain};

// Destroys what is left of the input's windows and empties both queues, WM_QUIT included, so that
// the next input starts from nothing.
void cleanUp()
{
    for (Slot& slot : slots) {
        DestroyWindow(slot.hwnd);
        slot = {};
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
    announced.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::useHeadlessDisplay();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = recordingProcedure;
    wc.lpszClassName = className;
    require(RegisterClassExW(&wc) != 0, "the window class registers");
    // SDL video stays open between inputs, as in a program that always has a window: starting it
    // for every input would take most of the time, and events for gone windows keep being pumped.
    static present::VideoLease video = present::VideoLease::open();
    require(static_cast<bool>(video), "SDL video opens");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    createWindow(input);
    for (int steps = 0; steps < 128 && input.remaining_bytes() > 0; ++steps)
        input.PickValueInArray(operations)(input);
    cleanUp();
    return 0;
}
