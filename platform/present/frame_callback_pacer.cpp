/*
 * Holds the caller after a commit by dispatching events until the awaited callback arrives or the
 * fallback time, counted from the commit, runs out.
 */
#include "frame_callback_pacer.h"

#include <utility>

namespace present {

FrameCallbackPacer::FrameCallbackPacer(Clock::duration fallback, Now now)
    : fallback_(fallback), now_(std::move(now))
{
}

void FrameCallbackPacer::committed()
{
    committedAt_ = now_();
    waiting_ = true;
    committedSinceWait_ = true;
}

FrameCallbackPacer::Wait FrameCallbackPacer::waitForFrame(const Dispatch& dispatch)
{
    if (!committedSinceWait_)
        return Wait::nothingCommitted;
    committedSinceWait_ = false;
    // With a 100 ms fallback, a call 30 ms after the commit has 70 ms left.
    const Clock::time_point deadline = committedAt_ + fallback_;
    while (waiting_ && now_() < deadline)
        dispatch(deadline);
    return waiting_ ? Wait::fallback : Wait::callback;
}

}  // namespace present
