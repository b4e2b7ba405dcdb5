// Paces frames sent to a display across a link (a network, `ssh -X`) by what the link carries, as
// a congestion window does: each frame goes out with a request whose answer tells that the display
// has handled it, and a new frame goes out only while the bytes unanswered are below about one
// bandwidth-delay product of the link. Both are measured from the answers: the fastest delivery
// rate of the last few frames (bytes answered over the time they took, from the answer before each
// was sent), and the shortest round trip seen. So a slow link is kept full with a short queue
// before it, and a frame drawn now (a key just pressed) waits behind no more than about a round
// trip of older ones; on a fast link the limit is above what the clock sends, and nothing waits.
// Where the link's delay grows, round trips longer than the queue of frames ahead explains
// measure the longer path, which the allowance then counts. A frame that went out behind another
// measures the link's rate by the time between their answers, even where the frames unanswered
// are too few to keep the link busy.
// No knowledge of any window system: the caller sends, matches the answers and waits.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace present {

class LinkPacer {
public:
    using Clock = std::chrono::steady_clock;

    // The most frames unanswered at once, whatever the link carries.
    static constexpr std::size_t maxUnanswered = 16;

    // Notes that a frame of `bytes` went out at `now`, with the answer the caller knows as
    // `answer` asked for.
    void sent(std::size_t bytes, Clock::time_point now, std::uint32_t answer = 0);
    // Notes that the oldest frame unanswered was answered at `now`.
    void answered(Clock::time_point now);
    // The answer the oldest frame unanswered awaits; nothing when all are answered.
    std::optional<std::uint32_t> awaited() const
    {
        return count_ ? std::optional(frames_[first_].answer) : std::nullopt;
    }

    // How many frames are unanswered.
    std::size_t unanswered() const { return count_; }
    // The shortest round trip yet, never replaced by a longer one; nothing until a frame was
    // answered.
    std::optional<Clock::duration> shortestRoundTrip() const { return minRoundTrip_; }

    // Tells whether another frame may go out: at most one is unanswered, or fewer than
    // maxUnanswered frames are and their bytes are below the allowance.
    bool maySend() const;

    // The bytes that may be unanswered: the measured bandwidth-delay product with a quarter more,
    // so that the link stays full; 0 until a frame was answered (one frame at a time until then).
    std::size_t allowance() const;

private:
    struct Frame {
        std::size_t bytes = 0;
        std::uint32_t answer = 0;
        Clock::time_point sentAt;
        std::uint64_t deliveredBefore = 0;   // the bytes answered when it went out
        Clock::time_point lastAnswerBefore;  // when the answer before it came, or when it went
                                             // out after the link was idle
        std::size_t bytesAhead = 0;          // the bytes unanswered when it went out
    };
    // The round trips of a stretch of answers, for following a link whose delay grew.
    struct RoundTrips {
        Clock::time_point since;
        int answers = 0;
        bool allLonger = true;  // than the path counted and the bytes ahead of each explain
        Clock::duration shortest = Clock::duration::max();
    };
    // The fastest delivery rate of the last answers, in bytes a second.
    double deliveryRate() const;
    // Notes a delivery rate of `bytes` over `interval`.
    void noteRate(double bytes, Clock::duration interval);
    // Notes the round trip of an answered frame in the shortest ones and in the stretch.
    void noteRoundTrip(const Frame& frame, Clock::time_point now);

    std::array<Frame, maxUnanswered> frames_{};  // a ring of the frames unanswered, oldest first
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t unansweredBytes_ = 0;
    std::uint64_t delivered_ = 0;  // bytes answered in all
    std::optional<Clock::time_point> lastAnswer_;
    std::optional<Clock::time_point> previousSentAt_;  // when the frame answered last went out
    // The shortest round trip yet: how long the link takes without a queue. It is not taken
    // again from later ones, which carry the queue the allowance lets stand and would grow it; a
    // link whose rate fell is kept less full, never flooded.
    std::optional<Clock::duration> minRoundTrip_;
    // The round trip the allowance counts: the shortest too, but where every round trip of a
    // stretch took longer than it and the bytes ahead of the frame (at the rate measured) explain,
    // the shortest of them replaces it: the path's delay grew, and the allowance, counting the
    // shorter one, let too few frames out to fill the link.
    std::optional<Clock::duration> pathRoundTrip_;
    RoundTrips stretch_;
    // The delivery rates of the last answers, in bytes a second; the fastest counts.
    std::array<double, 8> rates_{};
    std::size_t nextRate_ = 0;
};

}  // namespace present
