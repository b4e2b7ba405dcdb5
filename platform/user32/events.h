// Stands in for the platform's input and window-manager notifications: what the window system's
// driver reports about the windows and the keyboard becomes key messages (posted) and WM_SIZE /
// WM_CLOSE (queued as sent, as the platform sends them). No mouse, text input, focus or paint
// messages.
#pragma once

namespace user32 {

// Takes every pending window-system event and queues the messages it stands for; calls no
// procedure.
void pumpEvents();

}  // namespace user32
