// The order in which PeekMessageW hands out and delivers messages.
#include "test_window.h"

namespace test {
namespace {

using MessageQueue = WindowTest;

// Takes one message off the queue; WM_NULL when there is none.
MSG take(HWND filter = nullptr, UINT first = 0, UINT last = 0, UINT remove = PM_REMOVE)
{
    // Zeroed, so that the other fields read as 0 when nothing was taken. A first and last of 0
    // mean no filtering by message.
    MSG msg{};
    if (!PeekMessageW(&msg, filter, first, last, remove))
        msg.message = WM_NULL;
    return msg;
}

TEST_F(MessageQueue, SentComeBeforePostedAndPostedKeepTheirOrder)
{
    const HWND hwnd = createWindow();
    takeReceived();
    PostMessageW(hwnd, WM_USER + 1, 11, 12);
    // A message for no window shares the queue with the others and keeps its place between them.
    PostMessageW(nullptr, WM_USER + 2, 21, 22);
    PostMessageW(hwnd, WM_USER + 3, 31, 32);
    // Injected after the three posts, yet its WM_SIZE must reach the procedure before the first of
    // them is handed out.
    inject(hwnd, {.kind = windowing::WindowEvent::Kind::resized, .size = {640, 480}});

    const MSG first = take();
    EXPECT_EQ(takeReceived(),
              (std::vector<Received>{{hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)}}))
        << "the sent WM_SIZE is delivered inside the first PeekMessageW";
    EXPECT_EQ(first.hwnd, hwnd);
    EXPECT_EQ(first.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_EQ(first.wParam, 11u);
    EXPECT_EQ(first.lParam, 12);
    const MSG second = take();
    EXPECT_EQ(second.hwnd, nullptr);
    EXPECT_EQ(second.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(MessageQueue, QuitComesLastOnceAndCoalesces)
{
    // The quit is requested before WM_USER is posted but comes out after it: it acts as a flag
    // looked at once the queue is empty, not as a queued entry. The second request finds the flag
    // set and adds no second WM_QUIT.
    PostQuitMessage(3);
    PostMessageW(nullptr, WM_USER, 0, 0);
    PostQuitMessage(3);

    EXPECT_EQ(take().message, static_cast<UINT>(WM_USER));
    const MSG quit = take();
    EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit.wParam, 3u);
    EXPECT_EQ(quit.hwnd, nullptr);
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
    PostQuitMessage(4);
    EXPECT_EQ(take().wParam, 4u) << "the flag cleared and can be set again";
}

TEST_F(MessageQueue, NoRemoveLeavesMessagesInPlace)
{
    PostMessageW(nullptr, WM_USER, 1, 0);
    PostQuitMessage(0);
    // Looking twice gives the same message, so the first look took nothing away.
    EXPECT_EQ(take(nullptr, 0, 0, PM_NOREMOVE).message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(take(nullptr, 0, 0, PM_NOREMOVE).message, static_cast<UINT>(WM_USER));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_USER));
    // WM_QUIT also stays pending when it is merely looked at; the removing call after this one
    // clears it.
    EXPECT_EQ(take(nullptr, 0, 0, PM_NOREMOVE).message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_NULL));
}

TEST_F(MessageQueue, FiltersPickByWindowAndRange)
{
    const HWND hwnd = createWindow();
    const HWND other = createWindow();
    // As a filter, the handle value -1 picks just the messages posted to no window.
    const HWND threadOnly = reinterpret_cast<HWND>(-1);
    PostMessageW(other, WM_USER + 1, 0, 0);
    PostMessageW(nullptr, WM_USER + 2, 0, 0);
    PostMessageW(hwnd, WM_USER + 3, 0, 0);
    PostMessageW(hwnd, WM_USER + 4, 0, 0);

    // Skips the two older messages that do not match and leaves them queued for the later calls.
    EXPECT_EQ(take(hwnd).message, static_cast<UINT>(WM_USER + 3));
    EXPECT_EQ(take(threadOnly).message, static_cast<UINT>(WM_USER + 2));
    EXPECT_EQ(take(nullptr, WM_USER + 4, WM_USER + 9).message, static_cast<UINT>(WM_USER + 4));
    // The queue still holds the message for the other window, which this filter must not hand out.
    EXPECT_EQ(take(hwnd).message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(take().message, static_cast<UINT>(WM_USER + 1));
}

TEST_F(MessageQueue, DispatchCallsTheTargetsProcedure)
{
    const HWND hwnd = createWindow();
    takeReceived();
    // With a fixed answer of 42, the results of DispatchMessageW and SendMessageW show that the
    // procedure's own value is passed back.
    answer(WM_USER, 42);
    const MSG msg{hwnd, WM_USER, 7, 8, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&msg), 42);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 7, 8), 42);
    // Without a target there is no procedure to call, so the result is 0 and the record below
    // holds two entries, not three.
    const MSG threadMessage{nullptr, WM_USER, 7, 8, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&threadMessage), 0);
    EXPECT_EQ(takeReceived(),
              (std::vector<Received>{{hwnd, WM_USER, 7, 8}, {hwnd, WM_USER, 7, 8}}));
}

}  // namespace
}  // namespace test
