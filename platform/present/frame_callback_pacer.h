// Paces presentation by a compositor's frame callbacks: after a frame is committed with a callback
// asked for, the next frame waits until the compositor says it is ready for one, however long its
// repaints take, so that no frame is committed that the compositor would not show. Compositors stop
// sending callbacks to hidden, minimised or covered surfaces: a callback that has not come within
// a bound of its commit means they have stopped, and frames follow the clock until one comes again.
// No knowledge of Wayland itself: the caller commits, reports the callback and dispatches events.
#pragma once

#include <chrono>
#include <functional>

namespace present {

// The milliseconds from now to `deadline` for poll(), rounded up so that a wait never ends early.
int millisecondsUntil(std::chrono::steady_clock::time_point deadline);

class FrameCallbackPacer {
public:
    using Clock = std::chrono::steady_clock;
    // Reads the time; steady_clock's unless a test injects its own.
    using Now = std::function<Clock::time_point()>;
    // Handles the window system's events until the deadline or until some have arrived.
    using Dispatch = std::function<void(Clock::time_point deadline)>;

    // Callbacks count as stopped once one has not come for `stoppedAfter` since its commit.
    explicit FrameCallbackPacer(Clock::duration stoppedAfter, Now now = Clock::now);

    // Notes that a frame was committed with a frame callback asked for.
    void committed();
    // Notes that the compositor's frame callback arrived: callbacks flow again.
    void frameDone();
    // Ends the wait under way, as if callbacks had stopped: the caller has something more urgent
    // to do (the program is asked to quit).
    void interrupt() { interrupted_ = true; }
    // Tells whether a frame callback is still awaited.
    bool waiting() const { return waiting_; }

    // How a wait ended.
    enum class Wait {
        callback,         // the compositor is ready for the next frame
        stopped,          // callbacks have stopped: the caller paces the frame by the clock
        nothingCommitted  // no frame was committed since the last wait: nothing to wait for
    };

    // While callbacks flow, dispatches events until the callback has come or has been awaited for
    // the stopping bound since the last commit. Once they have stopped, only handles what has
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
