/*
 * Keeps flags set by the caller's reports, often from inside dispatch, and lets waitForFrame loop
 * on them until a deadline.
 */
#include "frame_done_pacer.h"

#include <utility>

namespace present {

FrameDonePacer::FrameDonePacer(Clock::duration stoppedAfter, Now now)
    : stoppedAfter_(stoppedAfter), now_(std::move(now))
{
}

void FrameDonePacer::committed()
{
    committedAt_ = now_();
    waiting_ = true;
    committedSinceWait_ = true;
}

void FrameDonePacer::frameDone()
{
    waiting_ = false;
    stopped_ = false;
}

FrameDonePacer::Wait FrameDonePacer::waitForFrame(const Dispatch& dispatch)
{
    if (!committedSinceWait_)
        return Wait::nothingCommitted;
    committedSinceWait_ = false;
    interrupted_ = false;
    if (stopped_ && waiting_)
        dispatch(now_());  // a sign that has come starts the flow again
    // Counted from the commit, not from this call: with a bound of 100 ms, a frame sent 30 ms ago
    // leaves 70.
    const Clock::time_point deadline = committedAt_ + stoppedAfter_;
    while (!stopped_ && waiting_ && !interrupted_ && now_() < deadline)
        dispatch(deadline);
    if (!waiting_)
        return Wait::done;
    // An interrupted wait ends here too, so later waits do not block until frameDone() or
    // flowing() clears this.
    stopped_ = true;
    return Wait::stopped;
}

}  // namespace present
