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
                                                  .bytesAhead = unansweredBytes_};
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
    // What was answered since the frame went out, over the time since the answer before it: the
    // link's rate while it was kept busy, below it where the program sent less.
    noteRate(static_cast<double>(delivered_ - frame.deliveredBefore), now - frame.lastAnswerBefore);
    // A frame that went out behind another unanswered one waited for the link to take the one
    // before: its bytes over the time from that one's answer to its own are the link's rate even
    // where too few frames are unanswered to keep the link busy, as when frames grow several times
    // over (Gouraud after flat shading). Over the time from that one's going out at least, so
    // that answers read together do not count as a faster link.
    if (frame.bytesAhead > 0 && previousSentAt_)
        noteRate(static_cast<double>(frame.bytes),
                 std::max(now - *lastAnswer_, frame.sentAt - *previousSentAt_));
    previousSentAt_ = frame.sentAt;
    lastAnswer_ = now;
    noteRoundTrip(frame, now);
}

void LinkPacer::noteRate(double bytes, Clock::duration interval)
{
    const std::chrono::duration<double> seconds = interval;
    if (seconds.count() > 0)
        rates_[nextRate_++ % rates_.size()] = bytes / seconds.count();
}

void LinkPacer::noteRoundTrip(const Frame& frame, Clock::time_point now)
{
    const Clock::duration roundTrip = now - frame.sentAt;
    // The longest the path counted takes: its round trip, and the bytes ahead of the frame and its
    // own at the rate measured. Nothing longer is this pacer's own queue.
    const double rate = deliveryRate();
    const bool explained = !pathRoundTrip_ || rate <= 0 ||
                           std::chrono::duration<double>(roundTrip - *pathRoundTrip_).count() <=
                               static_cast<double>(frame.bytesAhead + frame.bytes) / rate;
    minRoundTrip_ = std::min(minRoundTrip_.value_or(Clock::duration::max()), roundTrip);
    pathRoundTrip_ = std::min(pathRoundTrip_.value_or(Clock::duration::max()), roundTrip);
    if (stretch_.answers++ == 0)
        stretch_.since = now;
    stretch_.allLonger = stretch_.allLonger && !explained;
    stretch_.shortest = std::min(stretch_.shortest, roundTrip);
    // Long enough for a path's delay to have changed for good, not for a moment.
    constexpr Clock::duration stretch = std::chrono::seconds(5);
    constexpr int fewest = 4;  // round trips, so that a few late answers do not count
    if (now - stretch_.since < stretch)
        return;
    if (stretch_.allLonger && stretch_.answers >= fewest)
        pathRoundTrip_ = stretch_.shortest;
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
    // A second frame may always follow the first: its answer measures the link's rate (see
    // answered()) where one frame is more than the allowance measured with smaller ones.
    return count_ < 2 || (count_ < maxUnanswered && unansweredBytes_ < allowance());
}

}  // namespace present
