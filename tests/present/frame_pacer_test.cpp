// The frame pacer on a clock the test moves: when each frame is shown for a given drawing time,
// how a stall starts a new schedule, how a new period is followed, and the period of an unknown
// rate.
#include "frame_pacer.h"
#include <present/backend.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = present::PacerTiming::Clock;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// A pacer at 100 Hz (10 ms periods) whose sleeps move the test's clock.
struct PacedFrames {
    Clock::time_point now{};
    present::FramePacer pacer{10ms,
                              {[this] { return now; },
                               [this](Clock::time_point until) {
                                   if (until > now)
                                       now = until;
                               }}};

    // Draws a frame for `work` after the pacer let the program go, shows it and hands it to the
    // pacer, told the display's period; returns when the frame was shown.
    milliseconds frame(milliseconds work, milliseconds period)
    {
        now += work;
        const auto shown = std::chrono::duration_cast<milliseconds>(now - Clock::time_point{});
        pacer.setPeriod(period);
        pacer.waitForSlot();
        return shown;
    }
};

TEST(FramePacer, FramesAreShownOnePeriodApartOnAbsoluteSlots)
{
    struct Case {
        const char* name;
        std::vector<milliseconds> work;                            // drawing time of each frame
        std::vector<milliseconds> shown;                           // when each frame is shown
        std::vector<milliseconds> period{10ms, 10ms, 10ms, 10ms};  // told before each slot
    };
    const std::vector<Case> cases = {
        {"quick frames are held for each period", {0ms, 1ms, 1ms, 1ms}, {0ms, 11ms, 21ms, 31ms}},
        {"a late frame does not shift the schedule",
         {0ms, 14ms, 1ms, 1ms},
         {0ms, 24ms, 25ms, 31ms}},
        {"a frame two periods after its slot keeps the schedule",
         {0ms, 20ms, 1ms, 1ms},
         {0ms, 30ms, 31ms, 32ms}},
        {"a stall of more than two periods starts a new one",
         {0ms, 21ms, 1ms, 1ms},
         {0ms, 31ms, 42ms, 52ms}},
        {"a new period is followed from the next slot",
         {0ms, 1ms, 1ms, 1ms},
         {0ms, 11ms, 21ms, 41ms},
         {10ms, 10ms, 20ms, 5ms}},
    };
    for (const Case& c : cases) {
        PacedFrames paced;
        std::vector<milliseconds> shown;
        for (std::size_t i = 0; i < c.work.size(); ++i)
            shown.push_back(paced.frame(c.work[i], c.period[i]));
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST(FramePacer, AnUnknownRefreshRateMeansSixtyHertz)
{
    const auto milliseconds = [](std::optional<double> hertz) {
        return std::chrono::duration<double, std::milli>(present::refreshPeriodAt(hertz)).count();
    };
    EXPECT_NEAR(milliseconds(std::nullopt), 1000.0 / 60, 1e-3);
    EXPECT_NEAR(milliseconds(0.0), 1000.0 / 60, 1e-3);
    EXPECT_NEAR(milliseconds(59.94), 1000.0 / 59.94, 1e-3);
}

}  // namespace
