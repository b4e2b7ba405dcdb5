// Repeats a held key, which Wayland leaves to the client: at the rate and after the delay the
// compositor gives, the key pressed last repeats while it is held, and only until it is released,
// another key is pressed or the window loses the keyboard. Times come from the caller, so that
// tests can step a clock of their own. No knowledge of Wayland or keymaps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace windowing {

class KeyRepeat {
public:
    using Clock = std::chrono::steady_clock;

    // Repeats `perSecond` times a second, the first `delayMilliseconds` after the press; a rate
    // of 0 or less turns repeating off. Until told, 25 a second after 600 ms, as X servers do.
    void setRate(std::int32_t perSecond, std::int32_t delayMilliseconds);

    // Starts repeating `key`, pressed at `at`, in place of any key repeating before.
    void pressed(std::uint32_t key, Clock::time_point at);
    // Stops the repeat if `key` is the key repeating.
    void released(std::uint32_t key);
    // Stops any repeat.
    void stop() { key_.reset(); }

    // The repeating key when one of its repeats is due by `now`, one repeat per call, oldest
    // first; nothing when none is due.
    std::optional<std::uint32_t> next(Clock::time_point now);

private:
    Clock::duration interval_ = std::chrono::milliseconds(40);
    Clock::duration delay_ = std::chrono::milliseconds(600);
    std::optional<std::uint32_t> key_;
    Clock::time_point dueAt_{};
};

}  // namespace windowing
