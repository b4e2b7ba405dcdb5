#include "queue.h"

#include "events.h"
#include "keys.h"
#include "process.h"

#include <algorithm>
#include <chrono>
#include <deque>

namespace user32 {
namespace {

// The one thread's queue.
Queue& queue()
{
    return process().queue;
}

// The hWnd filter value that asks for thread messages only.
const HWND threadMessagesOnly = reinterpret_cast<HWND>(-1);

// Which posted messages a PeekMessageW call asks for.
struct Filter {
    HWND hwnd;
    UINT first;
    UINT last;

    // Tells whether a message passes the filter; 0 and 0 as the range pass every message.
    bool accepts(const MSG& msg) const
    {
        const bool windowMatches =
            !hwnd || (hwnd == threadMessagesOnly ? !msg.hwnd : msg.hwnd == hwnd);
        const bool rangeMatches =
            (first == 0 && last == 0) || (msg.message >= first && msg.message <= last);
        return windowMatches && rangeMatches;
    }
};

// Milliseconds of a steady clock, as the platform stamps its messages.
DWORD messageTime()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Stamps a message with the current time.
MSG makeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return {hwnd, message, wParam, lParam, messageTime(), {0, 0}};
}

// Tells whether a message is one of the four key messages.
bool isKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

// Calls the procedures of the sent messages waiting, oldest first, including any they cause.
// One for a window destroyed meanwhile goes nowhere: SendMessageW checks the handle.
void deliverSentMessages()
{
    auto& sent = queue().sent;
    while (!sent.empty()) {
        const MSG msg = sent.front();
        sent.pop_front();
        SendMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    }
}

// Hands out the first posted message the filter accepts; false when there is none.
bool takePosted(MSG& out, const Filter& filter, bool remove)
{
    auto& posted = queue().posted;
    const auto found = std::ranges::find_if(
        posted, [&filter](const PostedMessage& entry) { return filter.accepts(entry.msg); });
    if (found == posted.end())
        return false;
    out = found->msg;
    if (remove) {
        if (isKeyMessage(found->msg.message))
            queue().shiftedAtLastKey = found->shifted;
        posted.erase(found);
    }
    return true;
}

// Hands out WM_QUIT when PostQuitMessage asked for it; false otherwise.
bool takeQuit(MSG& out, const Filter& filter, bool remove)
{
    Queue& q = queue();
    const MSG quit = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(q.exitCode), 0);
    if (!q.quitRequested || !filter.accepts(quit))
        return false;
    out = quit;
    if (remove)
        q.quitRequested = false;
    return true;
}

}  // namespace

void postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shifted)
{
    queue().posted.push_back({makeMessage(hwnd, message, wParam, lParam), shifted});
}

void queueSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    queue().sent.push_back(makeMessage(hwnd, message, wParam, lParam));
}

void dropPostedMessages(HWND hwnd)
{
    std::erase_if(queue().posted,
                  [hwnd](const PostedMessage& entry) { return entry.msg.hwnd == hwnd; });
}

}  // namespace user32

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                         UINT wRemoveMsg)
{
    using namespace user32;
    if (!lpMsg || (hWnd && hWnd != threadMessagesOnly && !IsWindow(hWnd)))
        return FALSE;
    pumpEvents();
    deliverSentMessages();
    const Filter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    const bool remove = (wRemoveMsg & PM_REMOVE) != 0;
    return takePosted(*lpMsg, filter, remove) || takeQuit(*lpMsg, filter, remove) ? TRUE : FALSE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (hWnd && !IsWindow(hWnd))
        return FALSE;
    user32::postMessage(hWnd, Msg, wParam, lParam);
    return TRUE;
}

void WINAPI PostQuitMessage(int nExitCode)
{
    user32::queue().quitRequested = true;
    user32::queue().exitCode = nExitCode;
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg)
{
    return lpMsg ? SendMessageW(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam) : 0;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg)
{
    using namespace user32;
    if (!lpMsg || !isKeyMessage(lpMsg->message))
        return FALSE;
    const bool down = lpMsg->message == WM_KEYDOWN || lpMsg->message == WM_SYSKEYDOWN;
    const auto character = characterFromKey(lpMsg->wParam, queue().shiftedAtLastKey);
    if (down && character) {
        const UINT charMessage = lpMsg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
        postMessage(lpMsg->hwnd, charMessage, *character, lpMsg->lParam);
    }
    // The platform reports every key message as translated, whether or not it typed anything.
    return TRUE;
}
