#include "late_start.h"

#include <algorithm>
#include <utility>

namespace present {
namespace {

using namespace std::chrono_literals;
using Duration = LateStart::Clock::duration;

// Kept besides what was measured, for what no measurement shows (the server's own handling).
constexpr Duration slack = 500us;
// The first this many periods measured are averaged; from then on each counts for this share.
constexpr std::size_t averaged = 16;

// Allowed besides a display's lead as told: a compositor calls back once its repaint is done, and
// the repaint itself, which began that much before, is not seen.
constexpr Duration unseenRepaint = 500us;

}  // namespace

void LateStart::Recent::add(Clock::duration value)
{
    values_[next_] = std::max(value, Clock::duration{});
    next_ = (next_ + 1) % values_.size();
    count_ = std::min(count_ + 1, values_.size());
}

// The second largest of the recent values (the 94th percentile of a full window): one outlier,
// such as a page fault or a preemption, does not set the margin alone.
LateStart::Clock::duration LateStart::Recent::highPercentile() const
{
    if (count_ == 0)
        return {};
    std::array<Clock::duration, window> sorted = values_;
    const auto end = sorted.begin() + static_cast<std::ptrdiff_t>(count_);
    const std::size_t rank = count_ >= 2 ? count_ - 2 : 0;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), end);
    return sorted[rank];
}

LateStart::LateStart(Clock::duration period, Clock::duration startWidening, PacerTiming timing)
    : period_(period), timing_(std::move(timing)), widened_(std::min(startWidening, period))
{
}

void LateStart::setPeriod(Clock::duration period)
{
    if (period <= Clock::duration{} || period == period_)
        return;
    const auto share = [&](Clock::duration part) {
        return part * period.count() / period_.count();
    };
    widened_ = share(widened_);
    narrowest_ = share(narrowest_);
    period_ = period;
    restedFor_.reset();  // a release planned at the old period
    if (aimed_)
        aimed_->at = due_.at + static_cast<Clock::rep>(aimed_->count - due_.count) * period_;
}

void LateStart::shown(Clock::time_point at, std::uint64_t count)
{
    // A frame shown at a later retrace than it was aimed at missed it.
    if (aimed_ && !countedEarly(count <= aimed_->count))
        judge(count <= aimed_->count);
    remember({at, count});
}

void LateStart::shown(Clock::time_point at)
{
    // Judged by time: a compositor whose repaints stopped for want of a frame starts them again
    // sooner than a period after a late one, so one more than three eighths of a period later
    // than due is taken for a miss. Not before the period was measured for a while: the one the
    // output gives may be far from the compositor's cadence.
    if (aimed_ && measured_ >= window)
        judge(at <= reportedAt(*aimed_) + 3 * period_ / 8);
    const Clock::rep periods = last_ ? (at - last_->at + period_ / 2) / period_ : 1;  // nearest
    const std::uint64_t count = last_ ? last_->count : 0;
    remember({at, count + static_cast<std::uint64_t>(std::max<Clock::rep>(periods, 1))});
}

void LateStart::remember(Retrace retrace)
{
    aimed_.reset();
    measure(retrace);
    follow(retrace);
    last_ = retrace;
    fresh_ = true;
}

bool LateStart::hold()
{
    if (!fresh_) {
        notHeld();
        return false;
    }
    fresh_ = false;
    // Until periods have been measured between them, the retraces reported may be none (see
    // measure): the program goes at once, as without planning.
    if (measured_ < 2) {
        notHeld();
        held_ = timing_.now();  // its work is measured all the same
        return true;
    }
    const Clock::time_point now = timing_.now();
    // Retraces read late, after the next was due, pass by: the first one still to come is aimed at.
    const Clock::rep passed = now >= due_.at + period_ ? (now - due_.at) / period_ : 0;
    const Retrace next{due_.at + (passed + 1) * period_,
                       due_.count + static_cast<std::uint64_t>(passed) + 1};
    if (restedFor_ != next.count)
        sleepUntil(next.at - margin());
    restedFor_.reset();
    aimed_ = next;
    held_ = timing_.now();
    return true;
}

std::optional<LateStart::Clock::time_point> LateStart::restEnd() const
{
    if (!aimed_ || held_)
        return std::nullopt;
    return aimed_->at + period_ - margin();
}

void LateStart::restUntilDue()
{
    const std::optional<Clock::time_point> end = restEnd();
    if (!end)
        return;
    sleepUntil(*end);
    restedFor_ = aimed_->count + 1;
}

void LateStart::sleepUntil(Clock::time_point release)
{
    if (release <= timing_.now())
        return;
    timing_.sleepUntil(release);
    lateness_.add(timing_.now() - release);
}

LateStart::Clock::time_point LateStart::reportedAt(Retrace retrace) const
{
    return last_->at + static_cast<Clock::rep>(retrace.count - last_->count) * period_;
}

void LateStart::notHeld()
{
    fresh_ = false;
    restedFor_.reset();
    aimed_.reset();
    held_.reset();
    sent_.reset();
}

void LateStart::submitted()
{
    fresh_ = false;
    // A frame paced by the clock is meant for no retrace in particular, and its time tells nothing.
    if (!held_) {
        aimed_.reset();
        sent_.reset();
        return;
    }
    sent_ = timing_.now();
    work_.add(*sent_ - *held_);
    held_.reset();
}

// A miss widens the margin by two steps at once, and narrowing then stops a step above the width
// that missed. Each frame in time takes a thirty-second of the widening off (a half-life of about
// 22 frames) down to that floor, and the floor sinks by a step every `framesPerMiss` frames in
// time: where misses come more often than that, it rises, so that it settles where about one
// frame in that many misses, however the deadline's distance from the retrace scatters (Xvfb's
// does by a millisecond and more). A step is an eighth of a period where the deadline is learned
// from misses alone; where the display tells how long before its retrace it takes frames, the
// deadline is known, a miss tells of a hiccup of this host or the display, a step is a
// thirty-second and the floor sinks every `framesPerHiccup` frames.
void LateStart::judge(bool inTime)
{
    const bool told = !ahead_.empty();
    const Clock::duration step = told ? period_ / 32 : period_ / 8;
    const int perMiss = told ? framesPerHiccup : framesPerMiss;
    if (!inTime) {
        narrowest_ = std::min(widened_ + step, period_);
        widened_ = std::min(widened_ + 2 * step, period_);
        return;
    }
    narrowest_ = std::max(narrowest_ - step / perMiss, Clock::duration{});
    widened_ = std::max(widened_ - widened_ / 32, std::min(narrowest_, widened_));
}

// Until a frame has made its retrace, a miss of a frame sent in the half period before it tells a
// display that counts a retrace from the middle of the period before (Xvfb's Present: a frame sent
// then is taken for the retrace after next). Its deadline is half a period before the retrace,
// and its server's timers scatter that by a millisecond and more: five eighths of a period are
// kept from then on, the floor sinking from there as after any miss.
bool LateStart::countedEarly(bool inTime)
{
    judgedInTime_ = judgedInTime_ || inTime;
    if (judgedInTime_ || countsEarly_ || !sent_ || *sent_ >= aimed_->at ||
        *sent_ <= aimed_->at - period_ / 2)
        return false;
    countsEarly_ = true;
    widened_ = narrowest_ = std::max(widened_, period_ / 2 + period_ / 8);
    return true;
}

// The first periods measured are averaged, and from the sixteenth on each counts for a sixteenth:
// the server's clock wanders from one retrace to the next (Xvfb's by a millisecond and more), and a
// compositor's cadence may be far from the rate its output gives (weston nested in Xvfb repaints
// every 19.3 ms at "60 Hz"), which a sixteenth a period would take a second to reach. One more
// than a third off is no period: a window just shown has its first frame completed at once, at no
// retrace.
void LateStart::measure(Retrace retrace)
{
    if (!last_ || retrace.count <= last_->count || retrace.at <= last_->at)
        return;
    const auto sample =
        (retrace.at - last_->at) / static_cast<Clock::rep>(retrace.count - last_->count);
    if (sample < period_ - period_ / 3 || sample > period_ + period_ / 3)
        return;
    const auto weight = static_cast<Clock::rep>(std::min(measured_ + 1, averaged));
    period_ += (sample - period_) / weight;
    measured_ = std::min(measured_ + 1, window);
}

// A retrace is reported at its time or later (Xvfb's by up to a few milliseconds, as its timers
// fire), never earlier: the earliest report, carried forward by the period, tells the time of the
// retraces best, and later ones pull it along by a sixty-fourth only, for a clock that runs slower
// than measured. A report half a period off, after a gap or a change of display, is taken as it is.
void LateStart::follow(Retrace retrace)
{
    if (last_ && retrace.count > due_.count) {
        const Clock::time_point due =
            due_.at + static_cast<Clock::rep>(retrace.count - due_.count) * period_;
        if (retrace.at >= due - period_ / 2 && retrace.at <= due + period_ / 2) {
            due_ = {std::min(retrace.at, due + (retrace.at - due) / 64), retrace.count};
            return;
        }
    }
    due_ = retrace;
}

LateStart::Clock::duration LateStart::margin() const
{
    const Clock::duration ahead =
        ahead_.empty() ? Clock::duration{} : ahead_.highPercentile() + unseenRepaint;
    return std::min(work_.highPercentile() + lateness_.highPercentile() + ahead + slack + widened_,
                    period_);
}

bool waitAndHold(FrameDonePacer& pacer, LateStart& lateStart,
                 const FrameDonePacer::Dispatch& dispatch, Rest rest)
{
    if (rest == Rest::untilDue)
        lateStart.restUntilDue();
    if (pacer.waitForFrame(dispatch) != FrameDonePacer::Wait::done) {
        lateStart.notHeld();
        return false;
    }
    return lateStart.hold();
}

}  // namespace present
