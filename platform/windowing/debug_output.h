// Whether CONEVIEW_DEBUG=1 asks the window layer to say, on stderr, what goes wrong unseen: what
// it does instead of what was asked, where the user sees the difference only by looking closely.
#pragma once

namespace windowing {

// Read from the environment once.
bool debugging();

}  // namespace windowing
