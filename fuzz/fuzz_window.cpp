// Fuzzes the window layer: arbitrary events of the headless window system (keys with any keysym,
// modifiers and repeat; resizes to any size, state changes and close requests; quit requests)
// injected for up to three windows, gone ones and made-up ids, interleaved with message drains,
// posted and dispatched messages, ShowWindow, DestroyWindow, new windows and handles that have gone
// stale. The window procedure records which windows it has heard from and insists that it is only
// ever called for a live window and that a window's first message is WM_NCCREATE. Every window is
// destroyed and the queues emptied at the end of each input, so LeakSanitizer sees whatever is
// left.
#include "fuzz_support.h"

#include "headless/headless.h"

#include <window_id.h>
#include <window_system.h>
#include <windows.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

using fuzz::require;

constexpr LPCWSTR className = L"FuzzWindowClass";

// A window of the input: its handle, kept after it is destroyed so that it goes stale, and the id
// of its window-system window, so that events keep coming for it after it has gone.
struct Slot {
    HWND hwnd = nullptr;
    windowing::WindowId id = 0;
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
    if (const windowing::WindowId id = user32::windowId(hwnd))
        slot = {hwnd, id};
}

// The window-system id of one of the input's windows (maybe gone), or any id at all.
windowing::WindowId pickId(FuzzedDataProvider& input)
{
    return input.ConsumeIntegralInRange(0, 7) == 0 ? input.ConsumeIntegral<windowing::WindowId>()
                                                   : pickSlot(input).id;
}

void injectKey(FuzzedDataProvider& input)
{
    static constexpr std::array<std::uint32_t, 16> keysyms = {
        XKB_KEY_Prior, XKB_KEY_Next,    XKB_KEY_Left,   XKB_KEY_Right,   XKB_KEY_Up, XKB_KEY_Down,
        XKB_KEY_F1,    XKB_KEY_F4,      XKB_KEY_F5,     XKB_KEY_F10,     XKB_KEY_a,  XKB_KEY_1,
        XKB_KEY_Alt_L, XKB_KEY_Shift_R, XKB_KEY_Escape, XKB_KEY_KP_Begin};
    windowing::WindowEvent event{.kind = windowing::WindowEvent::Kind::key,
                                 .window = pickId(input)};
    event.key.keysym = input.ConsumeBool() ? input.PickValueInArray(keysyms)
                                           : input.ConsumeIntegral<std::uint32_t>();
    event.key.pressed = input.ConsumeBool();
    event.key.repeated = input.ConsumeBool();
    event.key.alt = input.ConsumeBool();
    event.key.shift = input.ConsumeBool();
    windowing::headless::inject(event);
}

// A resize, state change or close request, as a window manager reports them; sizes are never
// negative.
void injectWindowEvent(FuzzedDataProvider& input)
{
    using Kind = windowing::WindowEvent::Kind;
    using windowing::WindowState;
    static constexpr std::array<Kind, 3> kinds = {Kind::resized, Kind::stateChanged,
                                                  Kind::closeRequested};
    static constexpr std::array<WindowState, 3> states = {
        WindowState::normal, WindowState::minimised, WindowState::maximised};
    windowing::WindowEvent event{.kind = input.PickValueInArray(kinds), .window = pickId(input)};
    event.size = {std::max(awkwardExtent(input), 0), std::max(awkwardExtent(input), 0)};
    event.state = input.PickValueInArray(states);
    windowing::headless::inject(event);
}

void injectQuit(FuzzedDataProvider&)
{
    windowing::headless::inject({windowing::WindowEvent::Kind::quitRequested});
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
    createWindow, injectKey, injectWindowEvent, injectQuit, drain, post,
    dispatch,     show,      destroy,           drain};

// Destroys what is left of the input's windows and empties both queues, the window system's and
// the messages with WM_QUIT, so that the next input starts from nothing.
void cleanUp()
{
    for (Slot& slot : slots) {
        DestroyWindow(slot.hwnd);
        slot = {};
    }
    windowing::takeEvents([](const windowing::WindowEvent&) {});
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
    // The connection stays open between inputs, as in a program that always has a window, and
    // events for gone windows keep being pumped.
    require(windowing::connect(), "the headless window system connects");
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
