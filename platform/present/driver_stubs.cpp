// Temporary: the drivers that other branches bring.
#include "driver.h"

namespace present {

std::unique_ptr<Driver> connectWayland(std::string& failure)
{
    failure = "no Wayland driver yet";
    return nullptr;
}

}  // namespace present
