/*
 * Fixes the debug flag at the first call.
 */
#include "debug_output.h"

#include <cstdlib>
#include <string_view>

namespace windowing {

bool debugging()
{
    static const bool debug = [] {
        const char* value = std::getenv("CONEVIEW_DEBUG");
        // Unset (null), empty or "true" all give false.
        return value && std::string_view(value) == "1";
    }();
    return debug;
}

}  // namespace windowing
