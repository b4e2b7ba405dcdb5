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
    // The first frame, and one shown more than a period after its slot, start a schedule at now.
    if (!started_ || now > lastSlot_ + period_ * intervals + period_) {
        started_ = true;
        lastSlot_ = now;
    }
    const Clock::time_point slot = lastSlot_ + period_ * intervals;
    timing_.sleepUntil(slot);
    lastSlot_ = slot;
}

}  // namespace d3d9
