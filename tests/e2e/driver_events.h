// The events a window-system driver under test hands over, taken in order by the tests that run a
// driver in their own process.
#pragma once

#include <window_system.h>

#include <deque>
#include <functional>
#include <vector>

namespace e2e {

// Moves the events waiting in `pending` to the end of `taken`, up to and including the first that
// `wanted` matches; tells whether one did. Without `wanted`, moves them all. Events after the match
// stay in `pending` for the next call.
inline bool takeUntilMatch(std::deque<windowing::WindowEvent>& pending,
                           std::vector<windowing::WindowEvent>& taken,
                           const std::function<bool(const windowing::WindowEvent&)>& wanted)
{
    while (!pending.empty()) {
        taken.push_back(pending.front());
        pending.pop_front();
        if (wanted && wanted(taken.back()))
            return true;
    }
    return false;
}

}  // namespace e2e
