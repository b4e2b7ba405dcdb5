#include "late_start.h"

#include <algorithm>

namespace present {
namespace {

using namespace std::chrono_literals;

// Kept besides what was measured, for what no measurement shows (the server's own handling).
constexpr LateStart::Clock::duration slack = 500us;

}  // namespace

void LateStart::Recent::add(Clock::duration value)
{
    values_[next_] = value;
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

void LateStart::started(Clock::time_point planned, Clock::time_point woke)
{
    lateness_.add(std::max(woke - planned, Clock::duration{}));
    startedAt_ = woke;
}

void LateStart::submitted(Clock::time_point at)
{
    work_.add(std::max(at - startedAt_, Clock::duration{}));
}

void LateStart::made(bool inTime)
{
    if (inTime)
        widened_ -= widened_ / 32;  // a half-life of about 22 frames
    else
        widened_ = std::min(widened_ + period_ / 4, period_);
}

LateStart::Clock::duration LateStart::margin() const
{
    return std::min(work_.highPercentile() + lateness_.highPercentile() + slack + widened_,
                    period_);
}

}  // namespace present
