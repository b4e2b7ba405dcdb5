// The link pacer on simulated links: a bottleneck of a given rate with an unbounded queue before
// it and a one-way delay each way, and a program that draws a frame each 60 Hz period, sending it
// once the pacer lets it. A fast link must carry every frame; a slow one must be kept nearly full
// while the queue before it stays short, and a link that slows must be followed.
#include "link_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace {

using Clock = present::LinkPacer::Clock;
using std::chrono::duration;
using namespace std::chrono_literals;

constexpr Clock::duration period = std::chrono::microseconds(16'667);

struct Link {
    double bitsPerSecond;
    Clock::duration oneWay;
};

// What the program saw over a stretch of the run.
struct Stretch {
    double framesPerSecond = 0;
    double linkUse = 0;                 // the share of the link's rate the frames took
    Clock::duration longestQueue{};     // the longest a frame waited before the link took it
    Clock::duration longestKeyDelay{};  // from a frame's release to the end of its transmission
};

class SimulatedLink {
public:
    explicit SimulatedLink(Link link) : link_(link) {}

    // Runs the program for `seconds` sending frames of `bytes`, and tells what the last
    // `measured` of them showed.
    Stretch run(duration<double> seconds, duration<double> measured, std::size_t bytes)
    {
        const Clock::time_point end = now_ + std::chrono::duration_cast<Clock::duration>(seconds);
        const Clock::time_point from = end - std::chrono::duration_cast<Clock::duration>(measured);
        Stretch run;
        int frames = 0;
        double sent = 0;
        while (now_ < end) {
            const Clock::time_point released = now_;
            takeAnswersBy(now_);
            while (!pacer_.maySend()) {  // the program waits for an answer
                now_ = std::max(now_, answers_.front());
                takeAnswersBy(now_);
            }
            const Clock::duration queued = std::max(Clock::duration{}, linkFreeAt_ - now_);
            const Clock::time_point start = now_ + queued;
            linkFreeAt_ = start + std::chrono::duration_cast<Clock::duration>(
                                      duration<double>(bytes * 8 / link_.bitsPerSecond));
            answers_.push_back(linkFreeAt_ + 2 * link_.oneWay);
            pacer_.sent(bytes, now_);
            if (now_ >= from) {
                ++frames;
                sent += static_cast<double>(bytes);
                run.longestQueue = std::max(run.longestQueue, queued);
                run.longestKeyDelay = std::max(run.longestKeyDelay, linkFreeAt_ - released);
            }
            nextSlot();
        }
        run.framesPerSecond = frames / measured.count();
        run.linkUse = sent * 8 / measured.count() / link_.bitsPerSecond;
        return run;
    }

    void setRate(double bitsPerSecond) { link_.bitsPerSecond = bitsPerSecond; }
    void setDelay(Clock::duration oneWay) { link_.oneWay = oneWay; }

private:
    void takeAnswersBy(Clock::time_point time)
    {
        while (!answers_.empty() && answers_.front() <= time) {
            pacer_.answered(answers_.front());
            answers_.pop_front();
        }
    }

    // Sleeps until the next 60 Hz slot, or starts the slots anew after a long wait.
    void nextSlot()
    {
        if (now_ > lastSlot_ + 2 * period)
            lastSlot_ = now_;
        lastSlot_ += period;
        now_ = std::max(now_, lastSlot_);
    }

    Link link_;
    present::LinkPacer pacer_;
    Clock::time_point now_{};
    Clock::time_point lastSlot_{};
    Clock::time_point linkFreeAt_{};
    std::deque<Clock::time_point> answers_;
};

TEST(LinkPacer, AFastLinkCarriesEveryFrameOfTheClock)
{
    struct Case {
        Link link;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {{1e9, 50us}, 1'920'000},  // a local server, whole frames
        {{100e6, 10ms}, 68'000},   // rows of the cone
        {{100e6, 10ms}, 5'000},    // what changed
        {{20e6, 40ms}, 5'000},    {{5e6, 40ms}, 1'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.link.bitsPerSecond / 1e6 << " Mbit/s, " << c.bytes << " bytes");
        SimulatedLink link(c.link);
        const Stretch run = link.run(10s, 5s, c.bytes);
        EXPECT_NEAR(run.framesPerSecond, 60, 0.5);
        EXPECT_EQ(run.longestQueue, Clock::duration{});
    }
}

TEST(LinkPacer, ASlowLinkIsKeptFullWithAShortQueue)
{
    struct Case {
        Link link;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {{20e6, 40ms}, 68'000}, {{5e6, 40ms}, 68'000},     {{5e6, 40ms}, 15'000},
        {{1e6, 100ms}, 15'000}, {{100e6, 1ms}, 1'920'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.link.bitsPerSecond / 1e6 << " Mbit/s, " << c.bytes << " bytes");
        SimulatedLink link(c.link);
        const Stretch run = link.run(30s, 20s, c.bytes);
        const Clock::duration roundTrip = 2 * c.link.oneWay;
        const auto transmission = std::chrono::duration_cast<Clock::duration>(
            duration<double>(c.bytes * 8 / c.link.bitsPerSecond));
        EXPECT_GT(run.linkUse, 0.85);
        EXPECT_LE(run.longestQueue, roundTrip / 2 + transmission);
        // A frame released now is on the screen a one-way delay after this: it waited for a frame
        // to go out, then behind at most a short queue.
        EXPECT_LE(run.longestKeyDelay, roundTrip / 2 + 3 * transmission + period);
    }
}

TEST(LinkPacer, FollowsALinkThatSlowsAndOneThatSpeedsUp)
{
    SimulatedLink link({100e6, 20ms});
    EXPECT_NEAR(link.run(10s, 5s, 68'000).framesPerSecond, 60, 0.5);

    // The round trip measured on the fast link leaves out a frame's longer time to send on the
    // slow one: the link is kept less full, but not flooded.
    link.setRate(5e6);
    const Stretch slowed = link.run(20s, 10s, 68'000);
    EXPECT_GT(slowed.linkUse, 0.7);
    EXPECT_LE(slowed.longestQueue, 20ms + 120ms);

    link.setRate(100e6);
    EXPECT_NEAR(link.run(20s, 10s, 68'000).framesPerSecond, 60, 0.5);
}

TEST(LinkPacer, FollowsALinkWhoseDelayGrows)
{
    // The shortest round trip was measured on the shorter path: the frames that go out one at a
    // time meanwhile measure the longer one, and the link is kept full again.
    SimulatedLink link({20e6, 5ms});
    EXPECT_NEAR(link.run(10s, 5s, 22'000).framesPerSecond, 60, 0.5);
    link.setDelay(60ms);
    EXPECT_NEAR(link.run(40s, 10s, 22'000).framesPerSecond, 60, 0.5);
    // and the queue stays short once it is shorter again
    link.setDelay(5ms);
    const Stretch shortened = link.run(20s, 10s, 22'000);
    EXPECT_NEAR(shortened.framesPerSecond, 60, 0.5);
    EXPECT_EQ(shortened.longestQueue, Clock::duration{});
}

TEST(LinkPacer, FramesThatGrowFillTheLinkTheSmallOnesLeftIdle)
{
    // Small frames, which the clock limits, measure only the rate they take; frames several times
    // larger (Gouraud after flat shading) must still come to fill the link.
    for (const Link& shape : {Link{20e6, 40ms}, Link{5e6, 40ms}}) {
        SCOPED_TRACE(testing::Message() << shape.bitsPerSecond / 1e6 << " Mbit/s");
        SimulatedLink link(shape);
        link.run(10s, 5s, 5'000);
        const Stretch grown = link.run(20s, 10s, 71'000);
        EXPECT_GT(grown.linkUse, 0.85);
    }
}

}  // namespace
