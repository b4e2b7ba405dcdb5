// Stands in for the platform's input and window-manager notifications: what SDL reports about the
// windows and the keyboard becomes key messages (posted) and WM_SIZE / WM_CLOSE (queued as sent,
// as the platform sends them). No mouse, text input, focus or paint messages.
#pragma once

namespace user32 {

// Takes every pending SDL event and queues the messages it stands for; calls no procedure.
void pumpEvents();

// Makes every report of a window's lost pixels (a new size, an exposure, a restore) count in the
// window's contentsSerial the moment SDL makes it, before the event waits in SDL's queue.
void watchWindowContents();

}  // namespace user32
