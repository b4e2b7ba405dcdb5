#include "driver_settings.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace d3d9 {

DriverSettings DriverSettings::fromEnvironment()
{
    DriverSettings settings;
    const char* interval = std::getenv("CONEVIEW_PRESENT_INTERVAL");
    settings.forceImmediate = interval && std::strcmp(interval, "immediate") == 0;
    if (const char* path = std::getenv("CONEVIEW_FRAME_LOG"); path && *path) {
        if (std::FILE* file = std::fopen(path, "a"))
            settings.frameLog.reset(file, std::fclose);
    }
    return settings;
}

void DriverSettings::logFrame() const
{
    if (!frameLog)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(frameLog.get(), "%lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

}  // namespace d3d9
