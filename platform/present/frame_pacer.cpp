#include "frame_pacer.h"

#include <utility>

namespace present {

FramePacer::FramePacer(Clock::duration period, PacerTiming timing)
    : period_(period), timing_(std::move(timing))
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

}  // namespace present
