// Holds the program after the display showed its last frame until shortly before the display's
// next retrace (or the compositor's next repaint), so that what it draws then, a key just pressed
// among it, is shown at that retrace rather than one later. The retrace is predicted from the
// times and counts of those that showed frames (reported at or after the retrace, never before)
// and the period measured between them. The margin kept before it is learned on this host: a high
// percentile of how long recent frames took from their release to their submission, plus a high
// percentile of how late this host wakes from a timed sleep, plus a high percentile of how long
// before the retrace it reports the display took recent frames (a compositor repaints some time
// before the presentation it reports; where the window system tells), plus a widening that misses
// add to and frames in time take off again slowly. It never exceeds a period: then the program is
// released at once, as it would be without planning. A display that counts a retrace from half a
// period before it (Xvfb's Present does) is told by the first frame it shows late though it was
// sent in the half period before its retrace; from then on five eighths of a period are kept at
// least, sinking slowly. Where no retrace was reported since the last frame, nothing is predicted
// and the caller paces by the clock. The period is the caller's to change when the display's does
// (a new mode, another monitor), and is adopted at once. No knowledge of any window system: the
// caller reports retraces and submissions.
#pragma once

#include "frame_done_pacer.h"
#include "frame_pacer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace present {

class LateStart {
public:
    using Clock = PacerTiming::Clock;

    // Plans for retraces about `period` apart until their times say otherwise, keeping
    // `startWidening` before them besides the measured work until frames in time take it off.
    LateStart(Clock::duration period, Clock::duration startWidening, PacerTiming timing = {});

    // Plans for retraces `period` apart from now on: the display says its rate changed. What the
    // margin was widened by keeps its share of a period, the frame in flight is aimed anew, and a
    // rest until a release planned at the old period is no longer taken for the hold.
    void setPeriod(Clock::duration period);

    // Notes the retrace that showed the program's last frame: its time and count.
    void shown(Clock::time_point at, std::uint64_t count);
    // The same where the window system gives no count: retraces are counted by the time since
    // the last one, at least one.
    void shown(Clock::time_point at);

    // Sleeps while the frame in flight awaits its retrace, until the margin before the retrace
    // after that one: by then the window system has reported the frame shown if it made its
    // retrace, so that the program wakes once a frame. Nothing when no frame in flight was aimed.
    void restUntilDue();
    // Holds the program until the margin before the first retrace still to come after the last
    // one shown, unless it rested until that release already, and aims the next frame at that
    // retrace. False at once, aiming at nothing, when no retrace was reported since the last frame
    // was submitted.
    bool hold();
    // Notes that the program was released without a hold, paced by the clock while the window
    // system gives no sign: the next frame is meant for no retrace in particular.
    void notHeld();
    // Notes that the next frame was handed to the window system now.
    void submitted();
    // Notes how long before the retrace it reported shown the display took the last frame (a
    // compositor's repaint, told by its frame callback, before the presentation it reports).
    void takenAhead(Clock::duration ahead) { ahead_.add(ahead); }
    // When the rest of restUntilDue would end; nothing where it would not rest.
    std::optional<Clock::time_point> restEnd() const;

    // What is kept before the retrace now.
    Clock::duration margin() const;
    // The period between retraces, as measured.
    Clock::duration period() const { return period_; }
    // Whether the display was found to count a retrace from half a period before it.
    bool countsRetracesEarly() const { return countsEarly_; }

    // How many recent frames the percentiles are taken over.
    static constexpr std::size_t window = 32;
    // About one frame in this many misses its retrace once the margin has settled.
    static constexpr int framesPerMiss = 1000;
    // The same where the display tells how long before its retrace it takes frames: its misses are
    // hiccups of this host or the display, not a deadline unknown, and a few more of them cost
    // less than a margin kept wide against every one.
    static constexpr int framesPerHiccup = 100;

private:
    // Recent durations, oldest overwritten first, and their high percentile.
    class Recent {
    public:
        void add(Clock::duration value);
        Clock::duration highPercentile() const;
        bool empty() const { return count_ == 0; }

    private:
        std::array<Clock::duration, window> values_{};
        std::size_t count_ = 0;
        std::size_t next_ = 0;
    };

    // A retrace: its time and count.
    struct Retrace {
        Clock::time_point at;
        std::uint64_t count = 0;
    };

    // Sleeps until the release, if it is still to come, and notes how late the host woke.
    void sleepUntil(Clock::time_point release);
    // When the retrace would be reported, as the last one was.
    Clock::time_point reportedAt(Retrace retrace) const;
    // Takes the retrace as the last one shown, the one to plan from.
    void remember(Retrace retrace);
    // Widens the margin after a miss, or narrows it after a frame in time.
    void judge(bool inTime);
    // Tells whether the frame, judged from its retrace's count, shows that the display counts a
    // retrace early, and then keeps what that display needs.
    bool countedEarly(bool inTime);
    // Measures the period from the retrace after the last one shown.
    void measure(Retrace retrace);
    // Follows the retraces' own times from their reports.
    void follow(Retrace retrace);

    Clock::duration period_;
    std::size_t measured_ = 0;  // periods measured, up to a window's
    PacerTiming timing_;
    Recent work_;                  // from the release to the submission
    Recent lateness_;              // from the planned release to the wake
    Recent ahead_;                 // from the display taking a frame to the retrace reported
    Clock::duration widened_{};    // added by misses, taken off by frames in time
    Clock::duration narrowest_{};  // what narrowing stops at, raised by misses, sinking slowly
    std::optional<Retrace> last_;  // the last retrace that showed a frame, as reported
    Retrace due_;                  // the same at its own time, as far as reports tell
    bool fresh_ = false;           // reported since the last frame was submitted
    // The retrace whose release the program rested until while the frame in flight was awaited.
    std::optional<std::uint64_t> restedFor_;
    std::optional<Retrace> aimed_;           // the retrace the frame in flight is meant for
    std::optional<Clock::time_point> held_;  // when the frame being drawn was released
    std::optional<Clock::time_point> sent_;  // when the frame in flight was submitted
    bool judgedInTime_ = false;              // a frame has made its retrace
    bool countsEarly_ = false;               // the display counts a retrace half a period early
};

// Whether the program may sleep through the sign for the last frame: not where the time the sign
// arrives is the retrace's time.
enum class Rest { untilDue, none };

// Paces the next frame by the display's sign and the late start: rests until shortly before the
// retrace after the one the last frame was aimed at (where it may), waits for the sign that frame
// is done, and holds the program until shortly before the next retrace. False, the program
// released, where no sign came, so that the caller paces the frame by the clock.
bool waitAndHold(FrameDonePacer& pacer, LateStart& lateStart,
                 const FrameDonePacer::Dispatch& dispatch, Rest rest = Rest::untilDue);

}  // namespace present
