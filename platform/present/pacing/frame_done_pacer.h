// Paces presentation by the display's sign that a frame is done: a Wayland compositor's frame
// callback, or the X Present extension's completion. After a frame is sent with that sign asked
// for, the next frame waits until it comes, however long the display takes, so that no frame is
// sent that would not be shown. Displays stop giving it for hidden, minimised or covered windows:
// a sign that has not come within a bound of its frame means they have stopped, and frames follow
// the clock until one comes again. No knowledge of any window system: the caller sends, reports
// the sign and dispatches events.
#pragma once

#include <chrono>
#include <functional>

namespace present {

class FrameDonePacer {
public:
    using Clock = std::chrono::steady_clock;
    // Reads the time; steady_clock's unless a test injects its own.
    using Now = std::function<Clock::time_point()>;
    // Handles the window system's events until the deadline or until some have arrived.
    using Dispatch = std::function<void(Clock::time_point deadline)>;

    // Signs count as stopped once one has not come for `stoppedAfter` since its frame was sent.
    explicit FrameDonePacer(Clock::duration stoppedAfter, Now now = Clock::now);

    // Counts the signs as stopped once one has not come for this long since its frame.
    void setStoppedAfter(Clock::duration stoppedAfter) { stoppedAfter_ = stoppedAfter; }

    // Notes that a frame was sent with the sign asked for.
    void committed();
    // Notes that the sign for the last frame sent arrived: signs flow again.
    void frameDone();
    // Notes that the sign for an earlier frame arrived: signs flow again, and the last frame's is
    // awaited as long as they flow.
    void flowing() { stopped_ = false; }
    // Ends the wait under way, as if signs had stopped: the caller has something more urgent to
    // do (the program is asked to quit).
    void interrupt() { interrupted_ = true; }
    // Tells whether the sign for the last frame sent is still awaited.
    bool waiting() const { return waiting_; }

    // How a wait ended.
    enum class Wait {
        done,             // the display is ready for the next frame
        stopped,          // signs have stopped: the caller paces the frame by the clock
        nothingCommitted  // no frame was sent since the last wait: nothing to wait for
    };

    // While signs flow, dispatches events until the sign has come or has been awaited for the
    // stopping bound since the last frame was sent. Once they have stopped, only handles what has
    // arrived, without waiting.
    Wait waitForFrame(const Dispatch& dispatch);

private:
    Clock::duration stoppedAfter_;
    Now now_;
    Clock::time_point committedAt_{};
    bool waiting_ = false;
    bool stopped_ = false;
    bool committedSinceWait_ = false;
    bool interrupted_ = false;
};

}  // namespace present
