#include "configure_size.h"

#include <algorithm>

namespace windowing {
namespace {

// One side: the asked one where given, else the window's own, within what a buffer can hold.
int side(int asked, int current)
{
    return std::clamp(asked > 0 ? asked : current, 1, largestWindowSide);
}

}  // namespace

ClientSize configuredSize(std::optional<ClientSize> asked, ClientSize current)
{
    const ClientSize wanted = asked.value_or(ClientSize{});
    return {side(wanted.width, current.width), side(wanted.height, current.height)};
}

}  // namespace windowing
