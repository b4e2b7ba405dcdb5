// Paces presented frames to the display's refresh, as a vertical-retrace wait would: after a frame
// is shown, the program is held until the next slot, one refresh period after the last, so that
// frames are drawn and shown once a period and each is shown as soon as it is drawn. Slots are
// absolute, so sleeping late does not make the rate drift; a frame shown more than two periods
// after the slot that released it starts a new schedule instead of rushing frames to catch up.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace present {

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

    // Paces to refresh periods of the given length.
    explicit FramePacer(Clock::duration period, PacerTiming timing = {});

    // Called once a frame is shown: sleeps until the next slot, a refresh period after the last
    // one (after now for the first frame and after a stall).
    void waitForSlot();
    // Paces to periods of this length from the next slot on: the display's rate changed.
    void setPeriod(Clock::duration period) { period_ = period; }

private:
    Clock::duration period_;
    PacerTiming timing_;
    Clock::time_point lastSlot_{};
    bool started_ = false;
};

}  // namespace present
