// Paces presentation by a compositor's frame callbacks: after a frame is committed with a callback
// asked for, the next frame waits until the compositor says it is ready for one (in step with its
// display). Compositors stop sending callbacks to hidden or minimised surfaces, so a wait ends
// after one refresh period at the latest, and frames then follow the timer. No knowledge of
// Wayland itself: the caller commits, reports the callback and dispatches events.
#pragma once

#include <chrono>
#include <functional>

namespace present {

class FrameCallbackPacer {
public:
    using Clock = std::chrono::steady_clock;
    // Reads the time; steady_clock's unless a test injects its own.
    using Now = std::function<Clock::time_point()>;
    // Handles the window system's events until the deadline or until some have arrived.
    using Dispatch = std::function<void(Clock::time_point deadline)>;

    explicit FrameCallbackPacer(Clock::duration fallback, Now now = Clock::now);

    // Notes that a frame was committed with a frame callback asked for.
    void committed();
    // Notes that the compositor's frame callback arrived.
    void frameDone() { waiting_ = false; }
    // How long a wait lasts at most after a commit.
    Clock::duration fallback() const { return fallback_; }
    // Tells whether a frame callback is still awaited.
    bool waiting() const { return waiting_; }

    // How a wait ended.
    enum class Wait {
        callback,         // the compositor is ready for the next frame
        fallback,         // no callback within the fallback period since the last commit
        nothingCommitted  // no frame was committed since the last wait: nothing to wait for
    };

    // Dispatches events until the callback has come or the fallback period since the last commit
    // has passed.
    Wait waitForFrame(const Dispatch& dispatch);

private:
    Clock::duration fallback_;
    Now now_;
    Clock::time_point committedAt_{};
    bool waiting_ = false;
    bool committedSinceWait_ = false;
};

}  // namespace present
