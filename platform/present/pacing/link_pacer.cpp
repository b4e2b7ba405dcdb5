#include "link_pacer.h"

#include <algorithm>

namespace present {

void LinkPacer::sent(std::size_t bytes, Clock::time_point now, std::uint32_t answer)
{
    if (count_ == maxUnanswered)
        return;  // maySend() said no: the caller waits for an answer first
    // A frame sent onto an idle link starts its delivery interval when it goes out: the time idle
    // is the program's, not the link's.
    if (count_ == 0)
        lastAnswer_ = now;
    frames_[(first_ + count_) % maxUnanswered] = {.bytes = bytes,
                                                  .answer = answer,
                                                  .sentAt = now,
                                                  .deliveredBefore = delivered_,
                                                  .lastAnswerBefore = *lastAnswer_,
                                                  .ontoIdleLink = count_ == 0};
    ++count_;
    unansweredBytes_ += bytes;
}

void LinkPacer::answered(Clock::time_point now)
{
    if (count_ == 0)
        return;
    const Frame frame = frames_[first_];
    first_ = (first_ + 1) % maxUnanswered;
    --count_;
    unansweredBytes_ -= frame.bytes;
    delivered_ += frame.bytes;
    lastAnswer_ = now;
    // What was answered since the frame went out, over the time since the answer before it: the
    // link's rate while it was kept busy, below it where the program sent less.
    const std::chrono::duration<double> interval = now - frame.lastAnswerBefore;
    if (interval.count() > 0)
        rates_[nextRate_++ % rates_.size()] =
            static_cast<double>(delivered_ - frame.deliveredBefore) / interval.count();
    noteRoundTrip(frame, now);
}

void LinkPacer::noteRoundTrip(const Frame& frame, Clock::time_point now)
{
    const Clock::duration roundTrip = now - frame.sentAt;
    minRoundTrip_ = std::min(minRoundTrip_.value_or(Clock::duration::max()), roundTrip);
    pathRoundTrip_ = std::min(pathRoundTrip_.value_or(Clock::duration::max()), roundTrip);
    if (stretch_.answers++ == 0)
        stretch_.since = now;
    if (frame.ontoIdleLink) {
        ++stretch_.ontoIdleLink;
        stretch_.shortestOntoIdleLink = std::min(stretch_.shortestOntoIdleLink, roundTrip);
    }
    // Long enough for a path's delay to have changed for good, not for a moment.
    constexpr Clock::duration stretch = std::chrono::seconds(5);
    constexpr int fewest = 4;  // idle-link round trips, so that one late answer does not count
    if (now - stretch_.since < stretch)
        return;
    if (stretch_.ontoIdleLink >= fewest && 2 * stretch_.ontoIdleLink >= stretch_.answers)
        pathRoundTrip_ = stretch_.shortestOntoIdleLink;
    stretch_ = {};
}

double LinkPacer::deliveryRate() const
{
    return *std::max_element(rates_.begin(), rates_.end());
}

std::size_t LinkPacer::allowance() const
{
    if (!pathRoundTrip_)
        return 0;
    constexpr double gain = 1.25;  // keeps the link full while the rate measured lags it
    const std::chrono::duration<double> roundTrip = *pathRoundTrip_;
    return static_cast<std::size_t>(gain * deliveryRate() * roundTrip.count());
}

bool LinkPacer::maySend() const
{
    return count_ == 0 || (count_ < maxUnanswered && unansweredBytes_ < allowance());
}

}  // namespace present
