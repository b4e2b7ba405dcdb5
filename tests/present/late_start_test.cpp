// The late start on a display the test simulates, on a clock the test moves: the margin follows
// how long frames take and how late the host wakes, a display that needs frames earlier than its
// retrace is learned from misses, which then stay rare, frames in time narrow the margin again,
// and where no retrace is reported the program is not held, so that the clock paces as before.
#include "late_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using present::LateStart;
using Clock = LateStart::Clock;

// A display with retraces every `period` from time 0 (until the period changes) that shows a frame
// at the first retrace it was submitted for at least `deadline` before, and a program that draws
// each frame in `work` on a host that wakes `lateness` after the time it asked for. The plan starts
// with half a period kept besides the work unless told otherwise.
struct Display {
    explicit Display(Clock::duration plannedPeriod = 16ms,
                     std::optional<Clock::duration> startWidening = std::nullopt)
        : plan(plannedPeriod, startWidening.value_or(plannedPeriod / 2),
               {[this] { return now; },
                [this](Clock::time_point until) {
                    now = std::max(now, until + lateness);
                    ++sleeps;
                }})
    {
        plan.shown(now, 0);
    }

    // Runs one frame: the program is held, draws, submits, and the display shows the frame and
    // reports its retrace (unless told not to). Returns the retraces the frame came after the
    // last one shown: 1 when it made the one it could.
    std::uint64_t frame(bool reported = true)
    {
        marginAtHold = plan.margin();
        plan.hold();
        releasedAt = now;
        now += work;
        plan.submitted();
        if (newPeriod) {
            changePeriod(*newPeriod);
            plan.setPeriod(*std::exchange(newPeriod, std::nullopt));
        }
        const Clock::duration before =
            deadline + deadlineScatter[frames++ % deadlineScatter.size()];
        const Clock::rep reached = (now + before - origin + period - 1ns) / period;
        const std::uint64_t count = std::max<std::uint64_t>(
            originCount + static_cast<std::uint64_t>(reached), shownCount + 1);
        const std::uint64_t step = count - shownCount;
        shownCount = count;
        plan.restUntilDue();
        if (!reported)
            return step;
        shownAt = retrace(count);
        if (toldAhead)
            plan.takenAhead(*toldAhead);
        const Clock::time_point at = shownAt + reportedLate[count % reportedLate.size()];
        now = std::max(now, at + 200us);  // read a little after it was reported
        if (counted)
            plan.shown(at, count);
        else
            plan.shown(at);
        return step;
    }

    // Reports the next retrace, as a window system does once it shows frames again.
    void reportNextRetrace()
    {
        shownCount = originCount + static_cast<std::uint64_t>((now - origin) / period + 1);
        now = retrace(shownCount);
        plan.shown(now, shownCount);
    }

    // The time of a retrace by its count.
    Clock::time_point retrace(std::uint64_t count) const
    {
        return origin + static_cast<Clock::rep>(count - originCount) * period;
    }

    // Retraces come `newPeriod` apart after the last one shown.
    void changePeriod(Clock::duration newPeriod)
    {
        origin = retrace(shownCount);
        originCount = shownCount;
        period = newPeriod;
    }

    // Runs frames and counts those that came more than one retrace after the last.
    int missesIn(int frames)
    {
        int misses = 0;
        for (int i = 0; i < frames; ++i)
            misses += frame() > 1 ? 1 : 0;
        return misses;
    }

    Clock::duration period = 16ms;
    Clock::duration deadline{};
    Clock::duration work = 2ms;
    Clock::duration lateness = 1ms;
    bool counted = true;  // the window system reports retrace counts
    // How long before each retrace the display says it took the frame, where it says so.
    std::optional<Clock::duration> toldAhead;
    // Added to the deadline of each frame in turn.
    std::vector<Clock::duration> deadlineScatter{0ns};
    std::size_t frames = 0;
    // How long after each retrace it is reported, in turn.
    std::vector<Clock::duration> reportedLate{0ns};
    Clock::time_point now{};
    int sleeps = 0;
    std::uint64_t shownCount = 0;
    // From the last retrace shown, retraces come this far apart, as the window system tells while
    // the next frame is in flight.
    std::optional<Clock::duration> newPeriod;
    Clock::time_point origin{};  // the retrace the current period is counted from
    std::uint64_t originCount = 0;
    // The last frame's: the margin planned for it, when it was released and when shown.
    Clock::duration marginAtHold{};
    Clock::time_point releasedAt{};
    Clock::time_point shownAt{};
    LateStart plan;
};

// Enough frames for what is kept before the first measurements to have gone.
constexpr int settling = 200;

TEST(LateStart, TheMarginCoversTheWorkAndTheWakeLatenessOfRecentFrames)
{
    Display display;
    EXPECT_EQ(display.missesIn(settling), 0);
    const Clock::duration learned = display.plan.margin();
    EXPECT_GE(learned, 3ms);  // 2 ms of work and 1 ms late
    EXPECT_LE(learned, 4ms);
    // One slower frame among many does not set the margin alone; two do.
    display.work = 2400us;
    EXPECT_EQ(display.frame(), 1u);
    EXPECT_LE(display.plan.margin(), learned);
    EXPECT_EQ(display.frame(), 1u);
    EXPECT_GE(display.plan.margin(), learned + 390us);
    // Once they are out of the window, the margin follows the quicker frames again.
    display.work = 2ms;
    EXPECT_EQ(display.missesIn(LateStart::window), 0);
    EXPECT_LE(display.plan.margin(), learned);
    // The program sleeps once a frame, through the report of the frame before.
    const int sleeps = display.sleeps;
    display.missesIn(10);
    EXPECT_EQ(display.sleeps - sleeps, 10);
}

TEST(LateStart, ADeadlineBeforeTheRetraceIsLearnedFromMissesWhichThenStayRare)
{
    // Xvfb's retrace count runs half a period ahead of its retraces: a frame must be sent before
    // the middle of the period to make the next one.
    Display display;
    display.deadline = 8ms;
    const int learning = display.missesIn(20);
    EXPECT_GE(learning, 1);
    EXPECT_LE(learning, 4);
    EXPECT_GE(display.plan.margin(), 8ms + 3ms);
    // Then narrowing probes the deadline again now and then, about once in framesPerMiss frames.
    constexpr int frames = 10 * LateStart::framesPerMiss;
    EXPECT_LE(display.missesIn(frames), 2 * frames / LateStart::framesPerMiss);
    EXPECT_GE(display.plan.margin(), 8ms + 3ms - 1ms);
    EXPECT_LT(display.plan.margin(), 8ms + 3ms + 2ms);
}

// From the first frame held, a key pressed at any time is read by the next frame released and
// reaches the screen at that frame's retrace.
TEST(LateStart, FromTheStartOnlyADisplayThatCountsItsRetraceEarlyKeepsFiveEighthsOfAPeriod)
{
    struct Case {
        const char* name;
        Clock::duration deadline;  // before the retrace
        bool countsEarly;
        int misses;          // at most, in the first frames
        double keyToScreen;  // at most, in refreshes, over the first frames
    };
    const Case cases[] = {
        {"a CRTC takes frames until its retrace", 0ms, false, 0, 0.6},
        {"Xvfb counts a retrace from half a period before", 8ms, true, 1, 1.3},
    };
    for (const Case& c : cases) {
        Display display(16ms, 0ms);
        display.deadline = c.deadline;
        display.work = 500us;
        display.lateness = 200us;
        display.deadlineScatter = {0us, 300us, 100us};
        const auto refreshes = [&](Clock::duration d) {
            return std::chrono::duration<double>(d) / std::chrono::duration<double>(display.period);
        };
        int misses = 0;
        double keyToScreen = 0;  // summed over the time keys were pressed in, in refreshes²
        double pressing = 0;     // the time keys were pressed in, in refreshes
        Clock::time_point lastRelease{};
        for (int i = 0; i < 60; ++i) {
            misses += display.frame() > 1 ? 1 : 0;
            // The first two frames go at once, while the period is measured: keys from then on.
            if (i >= 2) {
                const Clock::duration span = display.releasedAt - lastRelease;
                keyToScreen +=
                    refreshes(span) * refreshes(display.shownAt - lastRelease - span / 2);
                pressing += refreshes(span);
            }
            lastRelease = display.releasedAt;
        }
        EXPECT_EQ(display.plan.countsRetracesEarly(), c.countsEarly) << c.name;
        EXPECT_LE(misses, c.misses) << c.name;
        EXPECT_LE(keyToScreen / pressing, c.keyToScreen) << c.name;
        if (c.countsEarly) {
            EXPECT_GE(display.plan.margin(), 10ms) << c.name;
        }
    }
}

// Once frames have made their retraces, a late frame is a miss like any other, however close to
// its retrace it was sent.
TEST(LateStart, AMissAfterFramesInTimeIsNotTakenForEarlyCounting)
{
    Display display(16ms, 0ms);
    display.work = 500us;
    display.lateness = 200us;
    EXPECT_EQ(display.missesIn(10), 0);
    display.deadline = 4ms;  // the server slow for once
    EXPECT_EQ(display.frame(), 2u);
    EXPECT_FALSE(display.plan.countsRetracesEarly());
    EXPECT_LT(display.plan.margin(), display.period / 2);
}

TEST(LateStart, WhereTheDeadlineScattersTheMarginSettlesRatherThanCreepingUp)
{
    Display display;
    display.deadline = 8ms;
    display.deadlineScatter = {0ms, 1ms, 200us, 1500us, 500us, 2ms, 0ms, 700us, 300us, 1200us};
    constexpr int frames = 10 * LateStart::framesPerMiss;
    display.missesIn(frames);
    const Clock::duration settled = display.plan.margin();
    EXPECT_LE(display.missesIn(frames), 2 * frames / LateStart::framesPerMiss);
    EXPECT_LT(display.plan.margin(), settled + 1ms);
    EXPECT_LT(display.plan.margin(), 8ms + 2ms + 3ms + 2ms);
}

TEST(LateStart, RetracesReportedLateAreNotTakenForLateRetraces)
{
    // Xvfb reports its retraces up to a few milliseconds late, as its timers fire: planned from
    // the last report, frames would start late and miss unless the margin covered that too.
    Display exact;
    Display late;
    for (Display* display : {&exact, &late}) {
        display->deadline = 8ms;
        EXPECT_LE(display->missesIn(20), 4);
    }
    late.reportedLate = {0ms, 2500us, 500us, 3ms, 1ms, 2ms, 200us, 1500us, 2800us};
    EXPECT_LE(late.missesIn(20), 2);
    EXPECT_LE(late.missesIn(1000), 2 * 1000 / LateStart::framesPerMiss);
    EXPECT_LE(late.plan.margin(), exact.plan.margin() + 1ms);
}

TEST(LateStart, AMissWidensTheMarginAtOnceAndFramesInTimeNarrowItSlowly)
{
    Display display;
    display.missesIn(settling);
    const Clock::duration learned = display.plan.margin();
    // A frame that takes longer than the margin allows misses, and widens it by a quarter period.
    display.work = 6ms;
    EXPECT_EQ(display.frame(), 2u);
    display.work = 2ms;
    EXPECT_GE(display.plan.margin(), learned + display.period / 4);
    display.missesIn(10);
    EXPECT_GT(display.plan.margin(), learned + display.period / 8) << "narrows slowly";
    EXPECT_EQ(display.missesIn(LateStart::framesPerMiss + 200), 0);
    EXPECT_LT(display.plan.margin(), learned + 200us) << "and back to what was learned";
}

TEST(LateStart, TheMarginNeverExceedsAPeriodSoTheProgramIsThenReleasedAtOnce)
{
    Display display;
    display.work = 30ms;
    display.missesIn(10);
    EXPECT_EQ(display.plan.margin(), display.period);
    const int sleeps = display.sleeps;
    display.frame();
    EXPECT_EQ(display.sleeps, sleeps);
}

// A burst of misses (a stall of the whole host) widens the margin to a period at most, so that
// frames in time bring the program back to being held before the retrace within about half a
// minute, not the quarter of an hour that thirty widenings would take to sink.
TEST(LateStart, AfterABurstOfMissesFramesInTimeHoldTheProgramAgainWithinAboutHalfAMinute)
{
    Display display;
    display.missesIn(settling);
    display.work = 40ms;
    EXPECT_EQ(display.missesIn(30), 30);
    display.work = 2ms;
    const int halfAMinute = static_cast<int>(32s / display.period);
    int frames = 0;
    while (display.plan.margin() >= display.period && frames < halfAMinute)
        frames += display.frame() == 1 ? 1 : halfAMinute;
    EXPECT_LT(display.plan.margin(), display.period) << "after " << frames << " frames in time";
}

TEST(LateStart, WithoutAReportedRetraceTheProgramIsNotHeldAndTheClockPaces)
{
    Display display;
    display.missesIn(settling);
    const Clock::duration learned = display.plan.margin();
    display.frame(false);  // its retrace is never reported
    // Frames paced by the clock meanwhile are neither held nor measured, nor count as misses.
    for (int i = 0; i < 5; ++i) {
        const int sleeps = display.sleeps;
        const Clock::time_point before = display.now;
        EXPECT_FALSE(display.plan.hold());
        EXPECT_EQ(display.now, before);
        EXPECT_EQ(display.sleeps, sleeps);
        display.now += 100ms;  // a long frame by the clock
        display.plan.submitted();
    }
    EXPECT_LE(display.plan.margin(), learned);
    // Once retraces are reported again, the program is held before them as before.
    display.reportNextRetrace();
    EXPECT_EQ(display.missesIn(10), 0);
    EXPECT_LE(display.plan.margin(), learned);
}

TEST(LateStart, ThePeriodIsMeasuredFromRetracesCountedOrNot)
{
    for (const bool counted : {true, false}) {
        const char* how = counted ? "counted" : "by time";
        Display display(16ms);
        display.period = 20ms;  // a compositor repainting slower than its output's rate
        display.counted = counted;
        display.reportedLate = {0ms, 3ms, 1ms, 2ms};  // after the repaint's own work
        display.missesIn(settling);
        const double periodMs =
            std::chrono::duration<double, std::milli>(display.plan.period()).count();
        EXPECT_NEAR(periodMs, 20, 0.2) << how;
        EXPECT_EQ(display.missesIn(100), 0) << how;
        EXPECT_LT(display.plan.margin(), 8ms) << how << ": frames in time taken for misses";
        // The program is released the margin before the retrace, give or take its lateness.
        display.plan.hold();
        const Clock::duration beforeRetrace =
            Clock::time_point{} + static_cast<Clock::rep>(display.shownCount + 1) * 20ms -
            display.now;
        EXPECT_LE(beforeRetrace, display.plan.margin()) << how;
        EXPECT_GE(beforeRetrace, display.plan.margin() - 2ms) << how;
    }
}

// The display's rate changes to 30 Hz, then to 144 Hz, and the window system says so while a frame
// is in flight: from the next frame on, each is released the margin before the retrace that shows
// it, none a period of the old rate before, and none misses.
TEST(LateStart, ANewPeriodIsAdoptedAtOnce)
{
    const Clock::duration sixtyHertz = 16'666'667ns;
    Display display(sixtyHertz);
    display.period = sixtyHertz;
    display.missesIn(settling);
    for (const Clock::duration period : {33'333'333ns, 6'944'444ns}) {
        display.newPeriod = period;
        display.frame();  // released before the change was known
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(display.frame(), 1u) << period.count() << " ns, frame " << i;
            ASSERT_LE(display.shownAt - display.releasedAt, display.marginAtHold)
                << period.count() << " ns, frame " << i;
        }
        EXPECT_EQ(display.plan.period(), period);
    }
}

// A display that takes frames a share of its period before its retrace taught the margin a
// widening at 30 Hz; then the rate doubles. The widening keeps its share of the new, shorter
// period: the program is still held until shortly before each retrace, rather than released at
// once while a widening larger than the period sinks.
TEST(LateStart, AWideningLearnedFromMissesKeepsItsShareOfANewPeriod)
{
    const Clock::duration thirtyHertz = 33'333'333ns;
    Display display(thirtyHertz, 0ms);
    display.period = thirtyHertz;
    display.deadline = thirtyHertz / 4;
    display.missesIn(settling);
    ASSERT_GE(display.plan.margin(), display.deadline) << "learned from misses";
    ASSERT_LT(display.plan.margin(), display.period / 2);
    const Clock::duration sixtyHertz = thirtyHertz / 2;
    display.newPeriod = sixtyHertz;
    display.deadline = sixtyHertz / 4;
    display.frame();  // released before the change was known
    int releasedAtOnce = 0;
    int misses = 0;
    for (int i = 0; i < 1000; ++i) {
        misses += display.frame() > 1 ? 1 : 0;
        releasedAtOnce += display.marginAtHold >= display.plan.period() ? 1 : 0;
    }
    EXPECT_EQ(display.plan.period(), sixtyHertz);
    EXPECT_LE(releasedAtOnce, 2);
    EXPECT_LE(misses, 4);
}

// A compositor that repaints 10 ms before the presentation it reports, and calls back once its
// repaint is done, 300 µs later: told that, the margin covers its deadline from the first frames,
// where a display that tells nothing teaches it only by misses; a hiccup then widens the margin
// by a little, since the deadline is known, and it narrows again.
TEST(LateStart, ADisplayThatTellsHowEarlyItTakesFramesIsMetFromTheStart)
{
    for (const bool tells : {false, true}) {
        Display display(16ms, 0ms);
        display.deadline = 10ms;
        display.work = 500us;
        display.lateness = 200us;
        if (tells)
            display.toldAhead = display.deadline - 300us;
        const int misses = display.missesIn(60);
        if (!tells) {
            EXPECT_GE(misses, 1) << "learned from misses";
            continue;
        }
        EXPECT_EQ(misses, 0);
        const Clock::duration learned = display.plan.margin();
        EXPECT_GE(learned, display.deadline + display.work);
        EXPECT_LE(learned, display.deadline + display.work + display.lateness + 1ms);
        display.work = 2ms;  // once
        EXPECT_EQ(display.frame(), 2u);
        display.work = 500us;
        EXPECT_LE(display.plan.margin(), learned + display.period / 16);
        EXPECT_EQ(display.missesIn(LateStart::framesPerMiss), 0);
        EXPECT_LE(display.plan.margin(), learned + display.period / 64);
        // A stretch of hiccups, one frame in twenty 2 ms late, raises the margin while
        // they last; a few hundred frames after they end it is back where it was.
        display.deadlineScatter.assign(20, 0ms);
        display.deadlineScatter[0] = 2ms;
        EXPECT_LE(display.missesIn(1000), 1000 / 20 / 2);
        display.deadlineScatter = {0ms};
        display.missesIn(5 * LateStart::framesPerHiccup);
        EXPECT_LE(display.plan.margin(), learned + display.period / 64);
    }
}

}  // namespace
