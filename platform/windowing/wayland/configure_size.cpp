#include "configure_size.h"

#include <algorithm>

namespace windowing {
namespace {

// One side: the asked one where given, else the floating one, within what a buffer can hold.
int side(int asked, int floating)
{
    return std::clamp(asked > 0 ? asked : floating, 1, largestWindowSide);
}

}  // namespace

ConfiguredSizes configuredSizes(std::optional<ClientSize> asked, bool floating, ClientSize before)
{
    const ClientSize wanted = asked.value_or(ClientSize{});
    const ClientSize size{side(wanted.width, before.width), side(wanted.height, before.height)};
    return {size, floating ? size : before};
}

}  // namespace windowing
