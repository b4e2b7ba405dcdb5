// The frame pacer on a clock the test moves: when each frame is let through for a given arrival
// time, how a stall restarts the schedule, and two refresh periods per frame.
#include "frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = d3d9::PacerTiming::Clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// A pacer at 100 Hz (10 ms periods) whose sleeps move the test's clock.
struct PacedFrames {
    Clock::time_point now{};
    std::vector<Clock::time_point> sleeps;
    d3d9::FramePacer pacer{100,
                           {[this] { return now; },
                            [this](Clock::time_point until) {
                                sleeps.push_back(until);
                                if (until > now)
                                    now = until;
                            }}};

    // Lets one frame through that arrives `work` after the last one left; returns when it left.
    milliseconds frame(milliseconds work, unsigned intervals = 1)
    {
        now += work;
        pacer.waitForSlot(intervals);
        return std::chrono::duration_cast<milliseconds>(now - Clock::time_point{});
    }
};

TEST(FramePacer, FramesLeaveOnAbsoluteDeadlines)
{
    struct Case {
        const char* name;
        std::vector<milliseconds> work;  // time spent before each frame's Present
        std::vector<milliseconds> left;  // when each frame may be shown
    };
    const std::vector<Case> cases = {
        {"quick frames wait for each period", {0ms, 1ms, 1ms, 1ms}, {0ms, 10ms, 20ms, 30ms}},
        {"a late frame does not shift the schedule",
         {0ms, 14ms, 1ms, 1ms},
         {0ms, 14ms, 20ms, 30ms}},
        {"a stall of more than a period restarts it",
         {0ms, 35ms, 1ms, 1ms},
         {0ms, 35ms, 45ms, 55ms}},
    };
    for (const Case& c : cases) {
        PacedFrames paced;
        std::vector<milliseconds> left;
        for (const milliseconds work : c.work)
            left.push_back(paced.frame(work));
        EXPECT_EQ(left, c.left) << c.name;
    }
}

TEST(FramePacer, TwoIntervalsWaitTwoPeriods)
{
    PacedFrames paced;
    paced.frame(0ms, 2);
    EXPECT_EQ(paced.frame(1ms, 2), 20ms);
    EXPECT_EQ(paced.frame(1ms, 2), 40ms);
}

TEST(FramePacer, AnUnknownRefreshRateMeansSixtyHertz)
{
    Clock::time_point slept{};
    d3d9::FramePacer pacer{
        0, {[] { return Clock::time_point{}; }, [&](Clock::time_point until) { slept = until; }}};
    pacer.waitForSlot(1);
    pacer.waitForSlot(1);
    const double milliseconds =
        std::chrono::duration<double, std::milli>(slept - Clock::time_point{}).count();
    EXPECT_NEAR(milliseconds, 1000.0 / 60, 1e-3);
}

}  // namespace
