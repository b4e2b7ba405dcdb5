/*
 * Schedules a held key's repeats by one due time: pressed sets it a delay ahead, next moves it an
 * interval on, and a zero interval turns repeating off.
 */
#include "key_repeat.h"

#include <algorithm>

namespace windowing {

void KeyRepeat::setRate(std::int32_t perSecond, std::int32_t delayMilliseconds)
{
    if (perSecond <= 0) {
        interval_ = Clock::duration::zero();
        key_.reset();
    } else {
        interval_ =
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / perSecond;
    }
    delay_ = std::chrono::milliseconds(std::max(delayMilliseconds, 0));
}

void KeyRepeat::pressed(std::uint32_t key, Clock::time_point at)
{
    if (interval_ == Clock::duration::zero())
        return;
    key_ = key;
    dueAt_ = at + delay_;
}

void KeyRepeat::released(std::uint32_t key)
{
    if (key_ == key)
        key_.reset();
}

std::optional<std::uint32_t> KeyRepeat::next(Clock::time_point now)
{
    if (!key_ || now < dueAt_)
        return std::nullopt;
    // Stepping from the due time, not from now, lets late calls catch up.
    dueAt_ += interval_;
    return key_;
}

}  // namespace windowing
