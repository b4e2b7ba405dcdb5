// Paces presented frames to the display's refresh, as a vertical-retrace wait would: the n-th
// frame may be shown no earlier than one refresh period after the previous one. Deadlines are
// absolute, so sleeping late does not make the rate drift; a stall longer than a period restarts
// the schedule instead of rushing frames to catch up.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace d3d9 {

// How a pacer reads the time and waits: the steady clock and a sleep, or a test's own.
struct PacerTiming {
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> now = Clock::now;
    std::function<void(Clock::time_point)> sleepUntil = [](Clock::time_point until) {
        std::this_thread::sleep_until(until);
    };
};

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // refreshHz 0 means the display does not say: 60 Hz is assumed.
    explicit FramePacer(int refreshHz, PacerTiming timing = {});

    // Sleeps until the next frame may be shown, `intervals` refresh periods after the last one.
    void waitForSlot(unsigned intervals);

private:
    Clock::duration period_;
    PacerTiming timing_;
    Clock::time_point lastSlot_{};
    bool started_ = false;
};

}  // namespace d3d9
