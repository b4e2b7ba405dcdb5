// A message box shown by a desktop's own dialog program, for the drivers of window systems that
// have no message box of their own: zenity (GTK) or else kdialog (KDE), whichever is on PATH first
// in that order, started with an argument list (no shell) and waited for. Where neither is
// installed nothing shows: the caller has already written the message on stderr. No D-Bus, no
// toolkit in this process, nothing left running once the box is closed.
#pragma once

#include <string_view>

namespace windowing {

// Shows the text under the caption with an OK button and returns once the box is closed; false
// when no dialog program could be started.
bool showDialogMessageBox(std::string_view caption, std::string_view text, bool error);

}  // namespace windowing
