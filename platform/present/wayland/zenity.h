// Shows a message box through zenity, where it is installed, as a stand-in for a toolkit's own:
// the Wayland driver has no widgets. Nothing is shown where zenity is missing; the caller has
// written the message on stderr already.
#pragma once

#include <string_view>

namespace present {

// Runs zenity's error or information box and waits until it is closed.
void showZenityMessageBox(std::string_view caption, std::string_view text, bool error);

}  // namespace present
