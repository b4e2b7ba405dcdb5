// Paces presented frames to the display's refresh, as a vertical-retrace wait would: the n-th
// frame may be shown no earlier than one refresh period after the previous one. Deadlines are
// absolute, so sleeping late does not make the rate drift; a stall longer than a period restarts
// the schedule instead of rushing frames to catch up.
#pragma once

#include <chrono>

namespace d3d9 {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // refreshHz 0 means the display does not say: 60 Hz is assumed.
    explicit FramePacer(int refreshHz);

    // Sleeps until the next frame may be shown, `intervals` refresh periods after the last one.
    void waitForSlot(unsigned intervals);

    Clock::duration period() const { return period_; }

private:
    Clock::duration period_;
    Clock::time_point lastSlot_{};
    bool started_ = false;
};

}  // namespace d3d9
