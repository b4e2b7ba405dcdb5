// The margin kept before a retrace, learned on a clock the test sets: it follows how long frames
// take and how late the host wakes, a miss widens it at once, frames in time narrow it again
// slowly, and it never exceeds a refresh period.
#include "late_start.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using present::LateStart;
using Clock = LateStart::Clock;

constexpr auto period = 16ms;

// Runs frames that each wake `lateness` after their planned start and take `work` to submit, each
// making its retrace or not.
void runFrames(LateStart& plan, int frames, Clock::duration work, Clock::duration lateness,
               bool inTime = true)
{
    Clock::time_point retrace{};
    for (int i = 0; i < frames; ++i) {
        retrace += period;
        const Clock::time_point planned = plan.startFor(retrace);
        plan.started(planned, planned + lateness);
        plan.submitted(planned + lateness + work);
        plan.made(inTime);
    }
}

TEST(LateStart, TheMarginCoversTheWorkAndTheWakeLatenessOfRecentFrames)
{
    LateStart plan(period);
    runFrames(plan, 40, 2ms, 1ms);
    EXPECT_GE(plan.margin(), 3ms);
    EXPECT_LE(plan.margin(), 4ms);
    // One slow frame among many does not set the margin alone; two do.
    runFrames(plan, 1, 8ms, 1ms);
    EXPECT_LE(plan.margin(), 4ms);
    runFrames(plan, 1, 8ms, 1ms);
    EXPECT_GE(plan.margin(), 9ms);
    // Once they are out of the window, the margin follows the quick frames again.
    runFrames(plan, static_cast<int>(LateStart::window), 2ms, 1ms);
    EXPECT_LE(plan.margin(), 4ms);
}

TEST(LateStart, AMissWidensTheMarginAtOnceAndFramesInTimeNarrowItSlowly)
{
    LateStart plan(period);
    runFrames(plan, 40, 2ms, 1ms);
    const Clock::duration learned = plan.margin();
    runFrames(plan, 1, 2ms, 1ms, false);
    EXPECT_GE(plan.margin(), learned + period / 4);
    runFrames(plan, 10, 2ms, 1ms);
    const Clock::duration afterTen = plan.margin();
    EXPECT_GT(afterTen, learned + period / 8) << "narrows slowly";
    runFrames(plan, 200, 2ms, 1ms);
    EXPECT_LT(plan.margin(), learned + 200us) << "and back to what was learned";
}

TEST(LateStart, TheMarginNeverExceedsAPeriodSoTheProgramThenStartsAtOnce)
{
    LateStart plan(period);
    runFrames(plan, 10, 30ms, 5ms, false);
    EXPECT_EQ(plan.margin(), period);
    const Clock::time_point retrace = Clock::time_point{} + 100ms;
    EXPECT_EQ(plan.startFor(retrace), retrace - period);
}

}  // namespace
