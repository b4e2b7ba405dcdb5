// Turns what SDL reports about the windows and the keyboard into queued messages.
#pragma once

namespace user32 {

// Takes every pending SDL event and queues the messages it stands for; calls no procedure.
void pumpEvents();

}  // namespace user32
