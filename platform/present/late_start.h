// When the program may start drawing its next frame: as late before the display's next retrace
// (or the compositor's next repaint) as still lets the frame reach it, so that a key pressed
// meanwhile shows at that retrace rather than one later. The margin kept before the retrace is
// learned on this host: a high percentile of how long recent frames took from their start to
// their submission, plus a high percentile of how late this host wakes from a timed sleep. A frame
// that missed its retrace widens the margin at once; frames that make theirs narrow it again
// slowly. The margin never exceeds a refresh period: then the program starts at once, as a
// program that does not plan at all would. No knowledge of any window system: the caller reports
// starts, submissions and what each frame made.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>

namespace present {

class LateStart {
public:
    using Clock = std::chrono::steady_clock;

    explicit LateStart(Clock::duration period) : period_(period) {}

    // When to start the frame meant for the retrace at `retrace`.
    Clock::time_point startFor(Clock::time_point retrace) const { return retrace - margin(); }

    // Notes that the program was meant to start at `planned` and was woken at `woke`.
    void started(Clock::time_point planned, Clock::time_point woke);
    // Notes that the frame started last was submitted at `at`.
    void submitted(Clock::time_point at);
    // Notes whether the frame submitted last made the retrace it was meant for.
    void made(bool inTime);

    // What is kept before the retrace now.
    Clock::duration margin() const;

    Clock::duration debugWork() const { return work_.highPercentile(); }
    Clock::duration debugLate() const { return lateness_.highPercentile(); }
    Clock::duration debugWidened() const { return widened_; }
    // How many recent frames the percentiles are taken over.
    static constexpr std::size_t window = 32;

private:
    // Recent durations, oldest overwritten first, and their high percentile.
    class Recent {
    public:
        void add(Clock::duration value);
        Clock::duration highPercentile() const;

    private:
        std::array<Clock::duration, window> values_{};
        std::size_t count_ = 0;
        std::size_t next_ = 0;
    };

    Clock::duration period_;
    Recent work_;                // from start to submission
    Recent lateness_;            // from the planned start to the wake
    Clock::duration widened_{};  // added after misses, shrinking while frames are in time
    Clock::time_point startedAt_{};
};

}  // namespace present
