// Pacing by frame callbacks on a simulated clock: the compositor's callback ends the wait when it
// comes before the fallback period is over, the fallback ends it otherwise, and a callback that
// comes late still counts for the next frame.
#include "frame_callback_pacer.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using present::FrameCallbackPacer;
using Clock = FrameCallbackPacer::Clock;
using Wait = FrameCallbackPacer::Wait;

constexpr auto fallback = 20ms;

// A compositor on a simulated clock: dispatching moves time on to the deadline or to the moment the
// frame callback is due, whichever comes first, and delivers the callback when it is due.
class SimulatedCompositor {
public:
    SimulatedCompositor() : pacer_(fallback, [this] { return now_; }) {}

    // Commits a frame whose callback comes `delay` later, or never.
    void commit(std::optional<Clock::duration> delay)
    {
        pacer_.committed();
        callbackAt_ = delay ? std::optional(now_ + *delay) : std::nullopt;
    }
    // Commits a frame while the callback of an earlier one is still awaited: no new one is asked.
    void commitAwaitingEarlierCallback() { pacer_.committed(); }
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
    FrameCallbackPacer pacer_;
};

struct CallbackCase {
    const char* name;
    std::optional<Clock::duration> callbackDelay;  // none: the callback never comes
    Wait ends;
    Clock::duration waited;
};

class FrameCallbackPacerTest : public testing::TestWithParam<CallbackCase> {};

TEST_P(FrameCallbackPacerTest, WaitsForTheCallbackAtMostTheFallbackPeriod)
{
    SimulatedCompositor compositor;
    for (int frame = 0; frame < 3; ++frame) {  // the same on every frame, not only the first
        const Clock::time_point start = compositor.now();
        compositor.commit(GetParam().callbackDelay);
        EXPECT_EQ(compositor.wait(), GetParam().ends) << "frame " << frame;
        EXPECT_EQ(compositor.now() - start, GetParam().waited) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, FrameCallbackPacerTest,
    testing::Values(CallbackCase{"Never", std::nullopt, Wait::fallback, fallback},
                    CallbackCase{"FasterThanTheFallback", 7ms, Wait::callback, 7ms},
                    CallbackCase{"AtOnce", 0ms, Wait::callback, 0ms},
                    CallbackCase{"SlowerThanTheFallback", 35ms, Wait::fallback, fallback}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return info.param.name; });

TEST(FrameCallbackPacer, FallbackCountsFromTheCommitNotFromTheWait)
{
    SimulatedCompositor compositor;
    compositor.commit(std::nullopt);
    compositor.advance(15ms);  // drawing the next frame took most of the period
    const Clock::time_point start = compositor.now();
    EXPECT_EQ(compositor.wait(), Wait::fallback);
    EXPECT_EQ(compositor.now() - start, fallback - 15ms);

    compositor.commit(std::nullopt);
    compositor.advance(50ms);  // longer than the fallback: no wait at all
    EXPECT_EQ(compositor.wait(), Wait::fallback);
    EXPECT_EQ(compositor.dispatches(), 1);
}

TEST(FrameCallbackPacer, ALateCallbackEndsTheNextFramesWait)
{
    SimulatedCompositor compositor;
    compositor.commit(35ms);
    EXPECT_EQ(compositor.wait(), Wait::fallback);
    compositor.advance(10ms);
    compositor.commitAwaitingEarlierCallback();
    const Clock::time_point start = compositor.now();
    EXPECT_EQ(compositor.wait(), Wait::callback);
    EXPECT_EQ(compositor.now() - start, 5ms);
}

TEST(FrameCallbackPacer, ACallbackHandledWhileDrawingEndsTheWaitAtOnce)
{
    SimulatedCompositor compositor;
    compositor.commit(3ms);
    compositor.advance(5ms);
    compositor.deliverDue();
    EXPECT_EQ(compositor.wait(), Wait::callback);
    EXPECT_EQ(compositor.dispatches(), 0);
}

TEST(FrameCallbackPacer, WithNothingCommittedThereIsNothingToWaitFor)
{
    SimulatedCompositor compositor;
    EXPECT_EQ(compositor.wait(), Wait::nothingCommitted);
    compositor.commit(std::nullopt);
    compositor.wait();
    const Clock::time_point after = compositor.now();
    EXPECT_EQ(compositor.wait(), Wait::nothingCommitted) << "a second wait for the same frame";
    EXPECT_EQ(compositor.now(), after);
    EXPECT_EQ(compositor.dispatches(), 1);
}

}  // namespace
