#include "pacing.h"

#include <algorithm>

namespace present {
namespace {

using namespace std::chrono_literals;
using Clock = FrameSignals::Clock;

// How long a frame's callback may be awaited before callbacks count as stopped (a hidden,
// minimised or covered window), after which frames follow the clock. A compositor slower than its
// refresh still calls back: mutter held to part of a core on a busy machine called back about 5
// times a second, some callbacks more than 250 ms after their commit, and a bound of 250 ms let the
// clock commit frames that mutter then dropped.
// Half a second is short enough that when callbacks stop the program is held once for that long
// at most before it answers keys and signals again at the clock's pace.
constexpr Clock::duration callbacksStoppedAfter = 500ms;

// A completion comes at the retrace after its frame was sent; a window off every screen may
// complete slowly or not at all, and then frames follow this bound, in refresh periods.
constexpr int completionPeriods = 2;

// The bytes a frame's damage covers, at least one: what crosses a link for it, about.
std::size_t damagedBytes(std::span<const Rect> damage)
{
    std::size_t pixels = 0;
    for (const Rect& rect : damage)
        pixels += static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height);
    return std::max<std::size_t>(pixels * 4, 1);
}

std::int64_t nanosecondsOf(Clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
}

}  // namespace

Pacing::Pacing(PresentBackend& backend, PresentMode mode, FrameListener onFrame, PacerTiming timing)
    : backend_(backend), mode_(mode), onFrame_(std::move(onFrame)), timing_(std::move(timing)),
      period_(backend.refreshPeriod()), clock_(period_, timing_),
      done_(completionPeriods * period_, timing_.now), lateStart_(period_, {}, timing_)
{
    backend_.listen(*this, static_cast<bool>(onFrame_));
    signs_ = backend_.signs();
}

void Pacing::submitting(std::uint64_t frame, std::span<const Rect> damage)
{
    last_ = frame;
    lastCallbackAt_.reset();
    if (signs_.sign != FrameSign::completion && signs_.sign != FrameSign::callback)
        return;
    lateStart_.submitted();
    done_.committed();
    if (signs_.sign == FrameSign::callback) {
        feedbackAwaited_ = signs_.shownTimes;
        judgeCommits(keptInFlight_, false);
        link_.sent(damagedBytes(damage), timing_.now(), static_cast<std::uint32_t>(frame));
    }
}

void Pacing::waitForNextFrame()
{
    followRefresh();
    const FrameSign sign = signs_.sign;
    if (mode_ == PresentMode::everyRetrace) {
        const bool paced =
            (sign == FrameSign::completion || sign == FrameSign::callback) && waitForSign();
        if (!paced) {
            // Frames kept in flight go at the compositor's cadence, which may be below the rate
            // its output gives (weston nested in Xvfb repaints every 19.3 ms at "60 Hz").
            clock_.setPeriod(keptInFlight_ ? repaintInterval() : period_);
            clock_.waitForSlot();
        }
    }
    if (sign == FrameSign::answer)
        waitForLink();  // so that what the program draws next goes out as soon as it is drawn
}

void Pacing::followRefresh()
{
    const Clock::duration period = backend_.refreshPeriod();
    if (period != period_) {
        period_ = period;
        lateStart_.setPeriod(period);
    }
    done_.setStoppedAfter(signs_.sign == FrameSign::completion ? completionPeriods * period_
                                                               : callbacksStoppedAfter);
}

// Where the sign's arrival is not the retrace's time (a completion tells it, and so does a
// compositor's feedback), the program may sleep through it until shortly before the retrace
// after the one the last frame was aimed at.
bool Pacing::waitForSign()
{
    if (signs_.sign == FrameSign::callback) {
        const std::size_t inFlight = framesInFlight();
        keptInFlight_ = inFlight > 1;
        if (keptInFlight_) {
            lateStart_.notHeld();  // no retrace is aimed at across the link
            waitForCallbacks(inFlight);
            return false;  // one frame a clock slot, within those kept in flight
        }
        if (signs_.shownTimes)
            awaitCallback();
    }
    const bool timed = signs_.sign == FrameSign::completion || signs_.shownTimes;
    return waitAndHold(
        done_, lateStart_,
        [this](Clock::time_point deadline) {
            if (!backend_.waitForEvents(deadline))
                done_.interrupt();
        },
        timed ? Rest::untilDue : Rest::none);
}

// Where feedback times the repaints, stays awake for the last frame's callback until the rest
// before the next frame would end, so that the time it arrives, which tells how long before the
// presentation the compositor took the frame, is read as it comes. It aims a millisecond early, as
// poll waits whole milliseconds.
void Pacing::awaitCallback()
{
    const std::optional<Clock::time_point> restEnd = lateStart_.restEnd();
    if (!restEnd)
        return;
    const Clock::time_point deadline = *restEnd - 1ms;
    while (calledBackUpTo_ < last_ && timing_.now() < deadline)
        if (!backend_.waitForEvents(deadline))
            return;
}

void Pacing::waitForCallbacks(std::size_t inFlight)
{
    const auto mayCommit = [&] {
        const std::size_t unanswered = link_.unanswered();
        return unanswered < inFlight && (unanswered < 2 || link_.maySend());
    };
    if (callbacksStopped_) {
        backend_.waitForEvents(timing_.now());  // a callback that has come starts them again
        return;
    }
    const Clock::time_point deadline = timing_.now() + callbacksStoppedAfter;
    while (!mayCommit()) {
        if (timing_.now() >= deadline) {
            callbacksStopped_ = true;
            return;
        }
        if (!backend_.waitForEvents(deadline))
            return;
    }
}

void Pacing::waitForLink()
{
    // Bounded, so that a signal that comes just before a wait is seen soon.
    constexpr Clock::duration checkEvery = 100ms;
    while (!link_.maySend() && backend_.waitForEvents(timing_.now() + checkEvery)) {
    }
}

std::size_t Pacing::framesInFlight() const
{
    if (overCommitted_)
        return 1;
    return framesInFlightFor(link_.shortestRoundTrip(), repaintInterval());
}

Pacing::Clock::duration Pacing::repaintInterval() const
{
    return countedInterval_.value_or(lateStart_.period());
}

std::size_t Pacing::framesInFlightFor(std::optional<Clock::duration> callbackTrip,
                                      Clock::duration repaintInterval)
{
    if (!callbackTrip || repaintInterval <= Clock::duration{})
        return 1;
    const auto repaints = (*callbackTrip + repaintInterval / 2) / repaintInterval;  // nearest
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max<Clock::rep>(repaints, 1)), 1,
                                   LinkPacer::maxUnanswered);
}

void Pacing::calledBack(std::uint64_t frame, Clock::time_point at)
{
    calledBackUpTo_ = std::max(calledBackUpTo_, frame);
    callbacksStopped_ = false;
    answered(frame, at);
    if (frame == last_) {
        lastCallbackAt_ = at;
        // Without feedback, the callback's arrival, just after the repaint that took the frame,
        // stands for that repaint's time.
        if (!signs_.shownTimes)
            lateStart_.shown(at);
    }
    frameDoneIfAnswered();
}

void Pacing::shown(std::uint64_t frame, const Shown& shown)
{
    if (shown.onScreen)
        log(FrameEvent::Kind::shown, nanosecondsOf(shown.at), shown.count);
    const FrameSign sign = signs_.sign;
    if (sign == FrameSign::completion && frame == last_) {
        done_.frameDone();  // only the last frame sent holds the program
        lateStart_.shown(shown.at, shown.count);
    }
    if (sign != FrameSign::callback)
        return;
    measureRepaints(shown);
    if (frame != last_)
        return;
    // The callback against the presentation: how long before it the compositor took the frame.
    if (lastCallbackAt_)
        lateStart_.takenAhead(shown.at - *lastCallbackAt_);
    lateStart_.shown(shown.at);
    feedbackAwaited_ = false;
    frameDoneIfAnswered();
}

void Pacing::discarded(std::uint64_t frame)
{
    log(FrameEvent::Kind::discarded, monotonicNanoseconds());
    judgeCommits(keptInFlight_, true);
    if (frame == last_) {
        feedbackAwaited_ = false;
        frameDoneIfAnswered();
    }
}

void Pacing::untold(std::uint64_t frame)
{
    log(FrameEvent::Kind::sent, monotonicNanoseconds());
    if (frame == last_) {
        feedbackAwaited_ = false;
        frameDoneIfAnswered();
    }
}

void Pacing::carried(std::uint64_t frame, std::size_t bytes)
{
    link_.sent(bytes, timing_.now(), static_cast<std::uint32_t>(frame));
}

const FrameSigns& Pacing::signs() const
{
    return signs_;
}

void Pacing::signsChanged(const FrameSigns& signs)
{
    signs_ = signs;
}

void Pacing::answered(std::uint64_t frame, Clock::time_point at)
{
    // Frames are answered in order: an answer stands for every frame before it.
    const auto upTo = static_cast<std::uint32_t>(frame);
    for (std::optional<std::uint32_t> awaited = link_.awaited();
         awaited && static_cast<std::int32_t>(upTo - *awaited) >= 0; awaited = link_.awaited())
        link_.answered(at);
}

void Pacing::frameDoneIfAnswered()
{
    if (signs_.sign != FrameSign::callback)
        return;
    if (calledBackUpTo_ >= last_ && !feedbackAwaited_)
        done_.frameDone();
    else
        done_.flowing();
}

// Averaged over about the last eight intervals, each the time between two frames shown over the
// repaints the compositor counted between them.
void Pacing::measureRepaints(const Shown& shown)
{
    if (shown.count == 0)
        return;
    if (lastShown_ && shown.count > lastShown_->count && shown.at > lastShown_->at) {
        const Clock::duration sample =
            (shown.at - lastShown_->at) / static_cast<Clock::rep>(shown.count - lastShown_->count);
        countedInterval_ =
            countedInterval_ ? *countedInterval_ + (sample - *countedInterval_) / 8 : sample;
    }
    lastShown_ = shown;
}

// Over each stretch of frames kept in flight, counts those the compositor discarded: where it
// discards many, it repaints more slowly than it was given frames, and from then on one frame
// at a time is in flight.
void Pacing::judgeCommits(bool inFlight, bool discarded)
{
    constexpr int judgedOver = 32;
    constexpr int mostDiscarded = judgedOver / 4;
    if (!inFlight)
        return;
    if (discarded) {
        overCommitted_ = overCommitted_ || ++discardedInFlight_ > mostDiscarded;
        return;
    }
    if (++committedInFlight_ == judgedOver)
        committedInFlight_ = discardedInFlight_ = 0;
}

void Pacing::log(FrameEvent::Kind kind, std::int64_t nanoseconds, std::uint64_t msc) const
{
    if (onFrame_)
        onFrame_({kind, nanoseconds, msc});
}

}  // namespace present
