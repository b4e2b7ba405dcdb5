// Stands in for the platform's thread message queue with one thread: posted messages in order,
// messages the window system sent, and the quit flag. The event pump fills it; only PeekMessageW
// and DispatchMessageW call procedures. Sent messages are delivered from inside PeekMessageW
// before any posted message is returned, and WM_QUIT comes only when nothing posted is waiting.
// No timers, no WM_PAINT, no blocking GetMessage, no cross-thread sending.
#pragma once

#include <windows.h>

#include <deque>

namespace user32 {

// A posted message, and whether Shift was down when it arose.
struct PostedMessage {
    MSG msg;
    bool shifted;
};

// The thread's queue, kept in the process's state.
struct Queue {
    std::deque<PostedMessage> posted;
    std::deque<MSG> sent;
    bool quitRequested = false;
    int exitCode = 0;
    bool shiftedAtLastKey = false;  // Shift as of the last key message taken off the queue
};

// Appends a posted message. `shifted` tells whether Shift was down when a key message arose, so
// that TranslateMessage types the right character.
void postMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool shifted = false);

// Queues a message that the next PeekMessageW sends to the window's procedure.
void queueSentMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Drops every posted message for a window that is going away.
void dropPostedMessages(HWND hwnd);

}  // namespace user32
