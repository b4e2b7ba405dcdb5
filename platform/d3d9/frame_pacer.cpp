#include "frame_pacer.h"

#include <utility>

namespace d3d9 {

namespace {
constexpr int fallbackRefreshHz = 60;
}

FramePacer::FramePacer(int refreshHz, PacerTiming timing)
    : period_(std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(1.0 / (refreshHz > 0 ? refreshHz : fallbackRefreshHz)))),
      timing_(std::move(timing))
{
}

void FramePacer::waitForSlot(unsigned intervals)
{
    const Clock::time_point now = timing_.now();
    if (!started_) {  // the first frame is shown at once
        started_ = true;
        lastSlot_ = now;
        return;
    }
    const Clock::time_point slot = lastSlot_ + period_ * intervals;
    if (now > slot + period_) {  // fell behind by more than a refresh: start a new schedule
        lastSlot_ = now;
        return;
    }
    timing_.sleepUntil(slot);
    lastSlot_ = slot;
}

}  // namespace d3d9
