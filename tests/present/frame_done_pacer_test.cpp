// Pacing by frame callbacks on a simulated clock: while callbacks come, each wait lasts until the
// callback, however slow; one not come within the stopping bound means callbacks have stopped, and
// the waits that follow end at once (the caller paces by the clock) until a callback comes again.
#include "frame_done_pacer.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

using namespace std::chrono_literals;
using present::FrameDonePacer;
using Clock = FrameDonePacer::Clock;
using Wait = FrameDonePacer::Wait;

constexpr auto stoppedAfter = 500ms;

// A compositor on a simulated clock: dispatching moves time on to the deadline or to the moment the
// frame callback is due, whichever comes first, and delivers the callback when it is due.
class SimulatedCompositor {
public:
    SimulatedCompositor() : pacer_(stoppedAfter, [this] { return now_; }) {}

    // Commits a frame whose callback comes `delay` later, or never.
    void commit(std::optional<Clock::duration> delay)
    {
        pacer_.committed();
        callbackAt_ = delay ? std::optional(now_ + *delay) : std::nullopt;
    }
    // Commits a frame while the callback of an earlier one is still awaited: no new one is asked.
    void commitAwaitingEarlierCallback() { pacer_.committed(); }
    // Makes the awaited callback due now, as a compositor that shows the window again does.
    void callBack() { callbackAt_ = now_; }
    // Delivers the callback if it is due, as event handling between frames does.
    void deliverDue()
    {
        if (callbackAt_ && *callbackAt_ <= now_) {
            callbackAt_.reset();
            pacer_.frameDone();
        }
    }

    Wait wait()
    {
        return pacer_.waitForFrame([this](Clock::time_point deadline) {
            ++dispatches_;
            if (callbackAt_ && *callbackAt_ <= deadline) {
                now_ = std::max(now_, *callbackAt_);
                callbackAt_.reset();
                pacer_.frameDone();
            } else {
                now_ = deadline;
            }
        });
    }

    void advance(Clock::duration by) { now_ += by; }
    Clock::time_point now() const { return now_; }
    int dispatches() const { return dispatches_; }

private:
    Clock::time_point now_{};
    std::optional<Clock::time_point> callbackAt_;
    int dispatches_ = 0;
    FrameDonePacer pacer_;
};

struct CallbackCase {
    const char* name;
    std::optional<Clock::duration> callbackDelay;  // none: the callback never comes
    Wait ends;
    Clock::duration waited;
};

class FrameDonePacerTest : public testing::TestWithParam<CallbackCase> {};

// The first frame's wait, from commit to its end.
TEST_P(FrameDonePacerTest, WaitsForTheCallbackUpToTheStoppingBound)
{
    SimulatedCompositor compositor;
    compositor.commit(GetParam().callbackDelay);
    EXPECT_EQ(compositor.wait(), GetParam().ends);
    EXPECT_EQ(compositor.now() - Clock::time_point{}, GetParam().waited);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, FrameDonePacerTest,
    testing::Values(CallbackCase{"AtOnce", 0ms, Wait::done, 0ms},
                    CallbackCase{"AtTheRefresh", 16ms, Wait::done, 16ms},
                    CallbackCase{"SlowerThanTwoRefreshes", 55ms, Wait::done, 55ms},
                    CallbackCase{"JustInsideTheBound", 499ms, Wait::done, 499ms},
                    CallbackCase{"PastTheBound", 600ms, Wait::stopped, stoppedAfter},
                    CallbackCase{"Never", std::nullopt, Wait::stopped, stoppedAfter}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return info.param.name; });

// A compositor slower than the refresh, with an uneven pace: every commit waits for the callback,
// so the commits come exactly as often as the callbacks.
TEST(FrameDonePacer, EveryFrameWaitsForASlowCompositorsCallback)
{
    SimulatedCompositor compositor;
    const std::array delays = {50ms, 55ms, 120ms, 48ms, 200ms, 52ms};
    for (const auto delay : delays) {
        const Clock::time_point start = compositor.now();
        compositor.commit(delay);
        EXPECT_EQ(compositor.wait(), Wait::done) << delay.count() << " ms";
        EXPECT_EQ(compositor.now() - start, delay);
        compositor.advance(3ms);  // drawing the next frame
    }
}

// Once stopped, no wait holds the program; a callback that comes then restores waiting for them.
TEST(FrameDonePacer, StoppedCallbacksHoldNothingUntilOneComesAgain)
{
    SimulatedCompositor compositor;
    compositor.commit(std::nullopt);
    ASSERT_EQ(compositor.wait(), Wait::stopped);
    for (int frame = 0; frame < 3; ++frame) {
        compositor.advance(16ms);  // the clock's pace
        compositor.commitAwaitingEarlierCallback();
        const Clock::time_point start = compositor.now();
        EXPECT_EQ(compositor.wait(), Wait::stopped) << "frame " << frame;
        EXPECT_EQ(compositor.now(), start) << "frame " << frame;
    }
    // The window shows again: the awaited callback comes, and the next frames wait again.
    compositor.callBack();
    compositor.advance(16ms);
    compositor.commitAwaitingEarlierCallback();
    EXPECT_EQ(compositor.wait(), Wait::done);
    const Clock::time_point start = compositor.now();
    compositor.commit(100ms);
    EXPECT_EQ(compositor.wait(), Wait::done);
    EXPECT_EQ(compositor.now() - start, 100ms);
}

TEST(FrameDonePacer, TheBoundCountsFromTheCommitNotFromTheWait)
{
    SimulatedCompositor compositor;
    compositor.commit(std::nullopt);
    compositor.advance(100ms);  // drawing the next frame took long
    const Clock::time_point start = compositor.now();
    EXPECT_EQ(compositor.wait(), Wait::stopped);
    EXPECT_EQ(compositor.now() - start, stoppedAfter - 100ms);
}

TEST(FrameDonePacer, ACallbackHandledWhileDrawingEndsTheWaitAtOnce)
{
    SimulatedCompositor compositor;
    compositor.commit(3ms);
    compositor.advance(5ms);
    compositor.deliverDue();
    EXPECT_EQ(compositor.wait(), Wait::done);
    EXPECT_EQ(compositor.dispatches(), 0);
}

TEST(FrameDonePacer, WithNothingCommittedThereIsNothingToWaitFor)
{
    SimulatedCompositor compositor;
    EXPECT_EQ(compositor.wait(), Wait::nothingCommitted);
    compositor.commit(10ms);
    compositor.wait();
    const Clock::time_point after = compositor.now();
    EXPECT_EQ(compositor.wait(), Wait::nothingCommitted) << "a second wait for the same frame";
    EXPECT_EQ(compositor.now(), after);
    EXPECT_EQ(compositor.dispatches(), 1);
}

// A request to quit during a wait ends it at once, as stopped callbacks would, so that it
// is answered without waiting out the bound; the next wait is not cut short by it.
TEST(FrameDonePacer, AnInterruptEndsOnlyTheWaitUnderWay)
{
    Clock::time_point now{};
    FrameDonePacer pacer(stoppedAfter, [&] { return now; });
    pacer.committed();
    int dispatches = 0;
    EXPECT_EQ(pacer.waitForFrame([&](Clock::time_point) {
        ++dispatches;
        now += 30ms;
        pacer.interrupt();
    }),
              Wait::stopped);
    EXPECT_EQ(dispatches, 1);
    EXPECT_EQ(now - Clock::time_point{}, 30ms);

    pacer.frameDone();  // the callback comes: callbacks flow again
    pacer.committed();
    EXPECT_EQ(pacer.waitForFrame([&](Clock::time_point) {
        now += 16ms;
        pacer.frameDone();
    }),
              Wait::done);
}

}  // namespace
