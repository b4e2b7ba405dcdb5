#include "frame_pacer.h"

#include <utility>

namespace present {

FramePacer::FramePacer(Clock::duration period, PacerTiming timing)
    : period_(period), timing_(std::move(timing))
{
}

void FramePacer::waitForSlot()
{
    const Clock::time_point now = timing_.now();
    // The first frame, and one shown more than two periods after the slot that released it, start
    // a schedule at now.
    if (!started_ || now > lastSlot_ + 2 * period_) {
        started_ = true;
        lastSlot_ = now;
    }
    const Clock::time_point slot = lastSlot_ + period_;
    timing_.sleepUntil(slot);
    lastSlot_ = slot;
}

}  // namespace present
