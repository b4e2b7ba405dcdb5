// The thread's message queue: posted messages in order, messages the window system sent, and the
// quit flag. The event pump fills it; only PeekMessageW and DispatchMessageW call procedures.
#pragma once

#include <windows.h>

namespace user32 {

// Appends a posted message. `shifted` tells whether Shift was down when a key message arose, so
// that TranslateMessage types the right character.
void postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shifted = false);

// Queues a message that the next PeekMessageW sends to the window's procedure.
void queueSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Drops every posted message for a window that is going away.
void dropPostedMessages(HWND hwnd);

}  // namespace user32
